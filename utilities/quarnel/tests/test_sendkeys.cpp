// The key-sending syntax as a table of texts and the actions they give.
#include <gtest/gtest.h>

#include "platform/testkit/TestKit.h"
#include "utilities/quarnel/SendKeys.h"

namespace {

using quarnel::KeyAction;

KeyAction T(const QString& s) { return {true, s, {}}; }
KeyAction K(int code, int shift = 0) { return {false, {}, {code, shift}}; }

TEST(SendKeys, ParsesTheRuntimeSyntax) {
    struct Case {
        QString keys;
        QList<KeyAction> actions;
    };
    const QList<Case> cases{
        {"^o", {K(79, 2)}},
        {"{Enter}", {K(13)}},
        {"+a", {K(65, 1)}},
        {"%f", {K(70, 4)}},
        {"~", {K(13)}},
        {"{{}", {T("{")}},
        {"{}}", {T("}")}},
        {"{+}{^}{%}{~}", {T("+^%~")}},
        {"{TAB 3}", {K(9), K(9), K(9)}},
        {"{x 2}y", {T("xxy")}},
        {"^+(ab)c", {K(65, 3), K(66, 3), T("c")}},
        {"%{F4}", {K(115, 4)}},
        {"^A", {K(65, 3)}},
        {"a b", {T("a b")}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        EXPECT_EQ(quarnel::ParseKeys(c.keys), c.actions);
    }
}

TEST(SendKeys, RejectsTextsTheSenderCannotSend) {
    for (const QString& bad : {QStringLiteral("{Enter"), QStringLiteral("{Nokey}"), QStringLiteral("^(ab"), QStringLiteral("a)"),
                               QStringLiteral("^"), QStringLiteral("}"), QStringLiteral("{TAB x}"), QStringLiteral("^!")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(testkit::ErrorOf([&] { quarnel::ParseKeys(bad); }), 5);
    }
}

} // namespace
