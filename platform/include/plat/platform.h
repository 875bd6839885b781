// The platform layer in one include.
#pragma once

#include "plat/archive.h"
#include "plat/collections.h"
#include "plat/cstring.h"
#include "plat/encoding.h"
#include "plat/exceptions.h"
#include "plat/file.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "plat/object.h"
#include "plat/profile.h"
#include "plat/registry.h"
#include "plat/root.h"
#include "plat/time.h"
#include "plat/testhooks.h"
#include "plat/types.h"
