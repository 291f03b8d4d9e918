// What a screen reader is told of a clickable label, and that its press does what a click does.
#include "platform/clickable_label.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>

namespace {

TEST(ClickableLabel, AScreenReaderSeesAPressableButtonOrLinkNamedByItsWords) {
    struct Case {
        const char* why;
        QString text;
        QString accessibleName;
        bool linkColour;
        QString name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"a word: its text", "CLEAR", "", false, "CLEAR", QAccessible::Button},
        {"a picture: its accessible name", "", "File", false, "File", QAccessible::Button},
        {"rich text: the words only", "<b>CLEAR</b>", "", false, "CLEAR", QAccessible::Button},
        {"in the link colour: a link", "Visit: x", "", true, "Visit: x", QAccessible::Link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets a fresh label, so a role, name or click count from one cannot leak into
        // the next.
        lt::ClickableLabel label(c.text);
        label.setAccessibleName(c.accessibleName);
        if (c.linkColour) label.setForegroundRole(QPalette::Link);
        int clicks = 0;
        QObject::connect(&label, &lt::ClickableLabel::clicked, [&] { ++clicks; });

        // Qt owns and caches this interface, so the test must not delete it, and the label has to
        // outlive its use.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&label);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), c.role);
        EXPECT_EQ(access->text(QAccessible::Name), c.name);
        ASSERT_NE(access->actionInterface(), nullptr);
        // value(0) gives an empty string for an empty list, so a label offering no action fails
        // here instead of being read past its end. Press has to come first, not merely be
        // somewhere in the list.
        EXPECT_EQ(access->actionInterface()->actionNames().value(0),
                  QAccessibleActionInterface::pressAction());
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(clicks, 0) << "pressed later, not inside the screen reader's call";
        // The press arrives through the event loop: the count is still 0 when doAction returns and
        // must be 1, not 2, once pending events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(clicks, 1);
    }
}

}  // namespace
