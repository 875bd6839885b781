/*
 * Keeps run-time class records for CObject types. Constructing an AFX_CLASSINIT adds a class to a
 * mutex-guarded registry, FromName searches it by name, and CreateObject calls the creation
 * function found. Type tests follow the base-class pointers instead.
 */
#include "plat/object.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "plat/exceptions.h"

namespace {

struct ClassRegistry {
    std::mutex mutex;
    std::vector<const CRuntimeClass*> classes;
};

ClassRegistry& Registry()
{
    // Built on first use, because AFX_CLASSINIT objects in other source files may be constructed
    // before this file's statics.
    static ClassRegistry registry;
    return registry;
}

} // namespace

// Schema 0xFFFF marks a class as not serializable; IsSerializable tests for it.
const CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
static const AFX_CLASSINIT _init_CObject(&CObject::classCObject);

AFX_CLASSINIT::AFX_CLASSINIT(const CRuntimeClass* pNewClass)
{
    ClassRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    r.classes.push_back(pNewClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject)
        return nullptr;
    return m_pfnCreateObject();
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // Starts at the class itself, so a class counts as derived from itself.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    ClassRegistry& r = Registry();
    std::lock_guard lock(r.mutex);
    // With duplicate names, the class registered first wins.
    for (const CRuntimeClass* c : r.classes)
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0)
            return c;
    return nullptr;
}

CObject* CRuntimeClass::CreateObject(const char* lpszClassName)
{
    const CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
