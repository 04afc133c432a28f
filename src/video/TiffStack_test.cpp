/*
 * Writes small TIFF files into a temporary directory, through the image library's writer or as raw
 * bytes, and checks what TiffStack makes of them. Pages stored as they were made must come back
 * with a largest channel difference of 0, so a swapped channel, a flip or a wrong page fails the
 * comparison. Damaged and mismatched files must give a failure and leave the stack able to go on.
 */
#include "video/TiffStack.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::TiffStack;
using meniskor::test::TempDir;

/// Page `i` of a test stack: 8-bit BGR, every page different, with a mark that tells it from its
/// mirror image.
cv::Mat page(int i, cv::Size size = cv::Size(48, 32)) {
    // Page 2, for instance, is filled with blue 14, green 249, red 2. The two marked pixels lie
    // off-centre, so an image turned upside down or left to right no longer matches.
    cv::Mat m(size, CV_8UC3, cv::Scalar(i * 7 % 256, 255 - i * 3 % 256, i % 256));
    m.at<cv::Vec3b>(1, 2) = cv::Vec3b(250, 5, 100);
    m.at<cv::Vec3b>(size.height - 1, size.width - 1) = cv::Vec3b(static_cast<uchar>(i), 0, 0);
    return m;
}

/// Writes a multi-page TIFF file with the image library's own writer.
std::string writeStack(const std::string& path, const std::vector<cv::Mat>& pages) {
    EXPECT_TRUE(cv::imwritemulti(path, pages)) << path;
    return path;
}

TEST(LooksLikeTiff, ByTheFirstBytes) {
    TempDir dir;
    cv::imwrite(dir.file("a.tif"), page(1));
    cv::imwrite(dir.file("a.png"), page(1));
    // The explicit length 8 keeps the zero bytes; without it the string would end at the first of
    // them.
    meniskor::test::writeFile(dir.file("big-little.tif"), std::string("II+\0\x08\0\0\0", 8));
    meniskor::test::writeFile(dir.file("big-big.tif"), std::string("MM\0+\0\x08\0\0", 8));
    meniskor::test::writeFile(dir.file("motorola.tif"), std::string("MM\0*\0\0\0\x08", 8));
    // Three bytes are one too few for the four-byte signature; in the next file the fourth byte is
    // a space instead of zero.
    meniskor::test::writeFile(dir.file("short.tif"), "II*");
    meniskor::test::writeFile(dir.file("text.tif"), "II* is not enough");
    for (const char* name : {"a.tif", "big-little.tif", "big-big.tif", "motorola.tif"})
        EXPECT_TRUE(meniskor::looksLikeTiff(dir.file(name))) << name;
    for (const char* name : {"a.png", "short.tif", "text.tif", "missing.tif"})
        EXPECT_FALSE(meniskor::looksLikeTiff(dir.file(name))) << name;
}

TEST(TiffStack, ReadsEveryPageInOrderAndOutOfOrder) {
    TempDir dir;
    std::vector<cv::Mat> pages;
    for (int i = 0; i < 12; ++i) pages.push_back(page(i));
    TiffStack stack;
    cv::Mat out;
    // open() itself delivers the first page, so `out` is compared before read() is called.
    ASSERT_TRUE(stack.open(writeStack(dir.file("stack.tif"), pages), out));
    EXPECT_EQ(stack.count(), 12);
    EXPECT_EQ(stack.size(), cv::Size(48, 32));
    EXPECT_EQ(stack.nameOf(4), "page 5");
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(out, pages[0], cv::NORM_INF), 0.0);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(stack.read(i, out)) << i;
        EXPECT_EQ(cv::norm(out, pages[static_cast<size_t>(i)], cv::NORM_INF), 0.0) << i;
    }
    // Back and forth: each page is found again.
    for (int i : {3, 3, 11, 0, 7, 8, 2}) {
        // The order covers the three ways to reach a page: 3 again needs no move, 8 directly
        // follows 7, and the others are jumps forwards or backwards.
        ASSERT_TRUE(stack.read(i, out)) << i;
        EXPECT_EQ(cv::norm(out, pages[static_cast<size_t>(i)], cv::NORM_INF), 0.0) << i;
    }
    // Both indices are refused before a page is selected, so the current page stays as it was.
    EXPECT_FALSE(stack.read(12, out));
    EXPECT_FALSE(stack.read(-1, out));
    ASSERT_TRUE(stack.read(5, out));  // still usable
}

TEST(TiffStack, GreyAndSixteenBitPagesAndAFileOfOnePage) {
    TempDir dir;
    const cv::Mat grey(20, 30, CV_8UC1, cv::Scalar(77));
    const cv::Mat deep(20, 30, CV_16UC1, cv::Scalar(40000));
    TiffStack stack;
    cv::Mat out;
    ASSERT_TRUE(stack.open(writeStack(dir.file("grey.tif"), {grey, grey}), out));
    EXPECT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(out.at<cv::Vec3b>(3, 3), cv::Vec3b(77, 77, 77));
    TiffStack sixteen;
    ASSERT_TRUE(sixteen.open(writeStack(dir.file("deep.tif"), {deep}), out));
    EXPECT_EQ(sixteen.count(), 1);
    // 40000 / 256 is 156.25; the tolerance of 1 also admits a decoder that scales by 255 / 65535,
    // which gives about 155.6.
    EXPECT_NEAR(out.at<cv::Vec3b>(3, 3)[1], 40000 / 256.0, 1.0);
}

TEST(TiffStack, APageOfAnotherSizeIsRefusedByItsNumber) {
    TempDir dir;
    TiffStack stack;
    cv::Mat out;
    ASSERT_TRUE(
        stack.open(writeStack(dir.file("mixed.tif"), {page(0), page(1), page(2, cv::Size(24, 16)), page(3)}), out));
    // Index 2 is named "page 3". The refusal comes after the page is selected but before it is
    // decoded, and reading the next page must still work.
    EXPECT_EQ(stack.read(2, out).reason(), "page 3 is 24 x 16, not 48 x 32 like the first image");
    ASSERT_TRUE(stack.read(3, out));
    EXPECT_EQ(cv::norm(out, page(3), cv::NORM_INF), 0.0);
}

TEST(TiffStack, AFileThatIsNoTiffOrIsCutShortFailsWithAReason) {
    TempDir dir;
    std::vector<cv::Mat> pages;
    for (int i = 0; i < 4; ++i) pages.push_back(page(i, cv::Size(200, 150)));
    const std::string full = meniskor::test::readFile(writeStack(dir.file("full.tif"), pages));
    // Eight bytes hold the header alone: the signature is right, but there is no page to read.
    meniskor::test::writeFile(dir.file("head.tif"), full.substr(0, 8));
    meniskor::test::writeFile(dir.file("text.tif"), "not a TIFF file at all\n");
    TiffStack stack;
    cv::Mat out;
    for (const char* name : {"head.tif", "text.tif", "missing.tif"}) {
        const meniskor::Status opened = stack.open(dir.file(name), out);
        EXPECT_FALSE(opened) << name;
        EXPECT_NE(opened.reason().find("cannot be read as a TIFF file"), std::string::npos) << opened.reason();
    }
    // Cut in the middle: what can be read is read, the rest fails without a broken image.
    meniskor::test::writeFile(dir.file("cut.tif"), full.substr(0, full.size() * 6 / 10));
    if (!stack.open(dir.file("cut.tif"), out)) return;  // refusing it is as good an answer
    int read = 0;
    for (int i = 0; i < stack.count(); ++i) {
        // Released first, so that the size check cannot pass on the image of an earlier page.
        out.release();
        if (stack.read(i, out)) {
            ++read;
            EXPECT_EQ(out.size(), cv::Size(200, 150));
        }
    }
    EXPECT_LT(read, 4);
}

}  // namespace
