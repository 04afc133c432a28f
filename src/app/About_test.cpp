/*
 * Checks the contents of the About box and that building them logs nothing visible.
 */
#include "app/About.h"

#include <gtest/gtest.h>

#include "core/Version.h"
#include "testing/support/GuiTestSupport.h"

namespace {

TEST(About, ShowsVersionDescriptionAndCopyright) {
    // The log is shared, so earlier messages must go first.
    meniskor::test::capturedLog().clear();
    const wxAboutDialogInfo info = makeAboutInfo();
    // This literal has to change with the version constants.
    EXPECT_EQ(info.GetVersion(), "0.2");
    EXPECT_EQ(info.GetVersion(), meniskor::kVersionText);
    EXPECT_EQ(info.GetDescription(), "measure contact angles in videos");
    EXPECT_TRUE(info.GetCopyright().Contains("Meniskor developers"));
    EXPECT_FALSE(info.HasIcon());
    EXPECT_FALSE(info.HasWebSite());
    // The debug message is discarded at the program's log level.
    EXPECT_TRUE(meniskor::test::capturedLog().entries.empty());
}

}  // namespace
