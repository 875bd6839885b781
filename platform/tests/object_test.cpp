/*
 * Checks run-time class information, creation by name and exceptions with two small classes. The
 * macros register CShape with a schema number and CCircle for creation alone. The tests then
 * query, create and catch objects through their base classes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "plat/archive.h"
#include "plat/collections.h"
#include "plat/object.h"

namespace {

class CShape : public CObject {
    DECLARE_SERIAL(CShape)
public:
    int m_n = 0;
    // One method serves both directions, so the two branches must handle the same fields in the
    // same order.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_n;
        else
            ar >> m_n;
    }
};

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
};

IMPLEMENT_SERIAL(CShape, CObject, 5)
IMPLEMENT_DYNCREATE(CCircle, CShape)

} // namespace

TEST(Object, RunTimeClassesAndDynamicCreation)
{
    CCircle c;
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(CShape().IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_STREQ(c.GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_wSchema, 5u);
    EXPECT_TRUE(CShape().IsSerializable());
    // Being serializable is not inherited: CCircle derives from CShape but was declared without a
    // schema.
    EXPECT_FALSE(c.IsSerializable());

    // The caller owns the created object, so a unique_ptr deletes it through CObject.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CCircle"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CByteArray"), RUNTIME_CLASS(CByteArray));
}

TEST(Object, ExceptionsCarryCausesAndTexts)
{
    try {
        AfxThrowArchiveException(CArchiveException::badIndex, "f.qdf");
    } catch (const CException& e) {
        const auto* ae = dynamic_cast<const CArchiveException*>(&e);
        ASSERT_NE(ae, nullptr);
        EXPECT_EQ(ae->m_cause, CArchiveException::badIndex);
        EXPECT_EQ(ae->m_cause, 5);
        EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CArchiveException)));
        // Deliberately too small, leaving room for seven characters and the terminator.
        char buf[8];
        EXPECT_TRUE(e.GetErrorMessage(buf, sizeof buf));
        EXPECT_EQ(std::strlen(buf), 7u); // truncated, terminated
    }
    EXPECT_THROW(AfxThrowMemoryException(), CException);
}
