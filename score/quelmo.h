// The score element classes in one include.
#pragma once

#include "score/quelmo_header.h"
#include "score/quelmo_measure.h"
#include "score/quelmo_pageobj.h"
#include "score/quelmo_tune.h"
#include "score/quelmo_version.h"
