/*
 * Checks the folder reader from its parts upwards: first the name order and the name filter on
 * plain strings, then whole folders written to a temporary directory and read back through open()
 * and read(). The images are filled with colours computed from a number, so a pixel comparison
 * tells which file was delivered. The folder tests cover order, pixel formats and failures by
 * their wording.
 */
#include "video/ImageFolder.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <filesystem>

#include "testing/support/TestSupport.h"

namespace {

using meniskor::ImageFolder;
using meniskor::test::TempDir;

// Each pair is tested both ways round, since an order that held in both directions would break
// std::sort. The pair of 20 and 21 digits exceeds 64-bit integers and passes only if numbers are
// compared as digits. "img.png" precedes "img1.png" because a dot against a digit compares by
// bytes, and '.' is below '1'.
TEST(NaturalOrder, NumbersCompareAsNumbers) {
    const struct {
        const char* a;
        const char* b;
    } before[] = {
        {"img2.png", "img10.png"},   {"img9.png", "img10.png"},
        {"img10.png", "img100.png"}, {"1.png", "2.png"},
        {"a1b2.png", "a1b10.png"},   {"drop_1_9.tif", "drop_1_10.tif"},
        {"img.png", "img1.png"},     {"img1.png", "imga.png"},
        {"IMG1.png", "img2.png"},    {"img2.png", "IMG10.png"},
        {"img007.png", "img8.png"},  {"img00.png", "img1.png"},
        {"1.9.png", "1.10.png"},     {"img99999999999999999999.png", "img100000000000000000000.png"},
        {"img07.png", "img7.png"},  // equal numbers: the bytes decide, so that the order is total
    };
    for (const auto& [a, b] : before) {
        EXPECT_TRUE(meniskor::naturalLess(a, b)) << a << " before " << b;
        EXPECT_FALSE(meniskor::naturalLess(b, a)) << b << " not before " << a;
    }
    // A name never comes before itself, as std::sort requires of its comparison.
    EXPECT_FALSE(meniskor::naturalLess("img7.png", "img7.png"));
}

TEST(NaturalOrder, SortsACameraFolder) {
    std::vector<std::string> names = {"img10.png", "img2.png", "img1.png", "img100.png", "img20.png", "img3.png"};
    std::sort(names.begin(), names.end(), meniskor::naturalLess);
    EXPECT_EQ(names,
              (std::vector<std::string>{"img1.png", "img2.png", "img3.png", "img10.png", "img20.png", "img100.png"}));
}

TEST(FrameImageName, ImagesByTheirExtensionNotHidden) {
    for (const char* name : {"a.tif", "a.tiff", "a.png", "a.bmp", "a.jpg", "a.jpeg", "A.TIF", "b.Png", "x.y.JPEG"})
        EXPECT_TRUE(meniskor::isFrameImageName(name)) << name;
    // Only what follows the last dot counts: "a.png.txt" is a txt, "png" has no dot at all, and
    // "a." has an empty extension.
    for (const char* name : {"", "a.txt", "a.avi", "png", "a.png.txt", ".a.png", "._img1.png", "a.gif", "a."})
        EXPECT_FALSE(meniskor::isFrameImageName(name)) << name;
}

/// An 8-bit BGR image of `size` filled with `value`, with a mark that tells it from its mirror image.
cv::Mat image(int value, cv::Size size = cv::Size(40, 30)) {
    // Three different channel values make swapped channels show: 10 gives blue 10, green 245, red
    // 5.
    cv::Mat m(size, CV_8UC3, cv::Scalar(value, 255 - value, value / 2));
    m.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);
    return m;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own TempDir.
class ImageFolderTest : public ::testing::Test {
protected:
    void write(const std::string& name, const cv::Mat& m) { ASSERT_TRUE(cv::imwrite(dir.file(name), m)) << name; }
    TempDir dir;
};

TEST_F(ImageFolderTest, ListsTheImagesInNaturalOrderAndLeavesTheRestOut) {
    // Written out of order, with the number times ten as the fill value, so img10.png holds 100.
    for (int i : {10, 2, 1, 3}) write("img" + std::to_string(i) + ".png", image(i * 10));
    write(".hidden.png", image(200));
    meniskor::test::writeFile(dir.file("notes.txt"), "not an image\n");
    // A directory whose name passes the filter: only the check for a regular file leaves it out.
    std::filesystem::create_directory(dir.file("sub.png"));
    std::filesystem::create_symlink(dir.file("img1.png"), dir.file("img11.png"));
    // The name passes the filter too, but the link's target does not exist, so it is skipped
    // without failing the listing.
    std::filesystem::create_symlink(dir.file("missing.png"), dir.file("img12.png"));  // dangling

    ImageFolder folder;
    cv::Mat first;
    ASSERT_TRUE(folder.open(dir.path(), first));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"img1.png", "img2.png", "img3.png", "img10.png", "img11.png"}));
    EXPECT_EQ(folder.count(), 5);
    EXPECT_EQ(folder.size(), cv::Size(40, 30));
    EXPECT_EQ(folder.nameOf(3), "img10.png");
    // open() hands over the image that sorts first, img1.png, though img10.png was written first.
    EXPECT_EQ(cv::norm(first, image(10), cv::NORM_INF), 0.0);
    // Each image as written, in any order of reading.
    const int values[] = {10, 20, 30, 100, 10};
    cv::Mat out;
    // Index 4 is the link img11.png, which delivers the pixels of img1.png, hence the second 10 in
    // `values`.
    for (int i : {3, 0, 4, 1, 2}) {
        ASSERT_TRUE(folder.read(i, out)) << i;
        EXPECT_EQ(cv::norm(out, image(values[i]), cv::NORM_INF), 0.0) << i;
    }
    // Five images have the indices 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(folder.read(5, out));
    EXPECT_FALSE(folder.read(-1, out));
}

// The names a1 to a6 fix the frame order, so the indices below stand for known formats.
TEST_F(ImageFolderTest, ReadsEveryFormatAsColour) {
    const cv::Mat colour = image(90);
    cv::Mat grey(30, 40, CV_8UC1, cv::Scalar(77));
    cv::Mat deep(30, 40, CV_16UC1, cv::Scalar(40000));
    write("a1.tif", colour);
    write("a2.png", colour);
    write("a3.bmp", colour);
    write("a4.jpg", colour);
    write("a5.png", grey);
    write("a6.tiff", deep);
    ImageFolder folder;
    cv::Mat out;
    ASSERT_TRUE(folder.open(dir.path(), out));
    ASSERT_EQ(folder.count(), 6);
    for (int i = 0; i < folder.count(); ++i) {
        ASSERT_TRUE(folder.read(i, out)) << folder.nameOf(i);
        // The grey and the 16-bit image also arrive as 8-bit with three channels, so later code
        // meets a single pixel type.
        EXPECT_EQ(out.type(), CV_8UC3) << folder.nameOf(i);
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(folder.read(i, out));
        EXPECT_EQ(cv::norm(out, colour, cv::NORM_INF), 0.0) << folder.nameOf(i);  // lossless formats
    }
    ASSERT_TRUE(folder.read(3, out));
    // JPEG is lossy, so a difference below 8 is accepted, and the compared area leaves out the
    // mark in the corner.
    EXPECT_LT(cv::norm(out(cv::Rect(10, 10, 20, 10)), colour(cv::Rect(10, 10, 20, 10)), cv::NORM_INF), 8.0);
    ASSERT_TRUE(folder.read(4, out));
    // Grey is repeated in all three channels.
    EXPECT_EQ(out.at<cv::Vec3b>(5, 5), cv::Vec3b(77, 77, 77));
    ASSERT_TRUE(folder.read(5, out));
    // 16 bits are scaled down to 8, not clipped to 255: 40000 / 256 = 156.25, and the tolerance of
    // 1 leaves the rounding open.
    EXPECT_NEAR(out.at<cv::Vec3b>(5, 5)[0], 40000 / 256.0, 1.0);
}

TEST_F(ImageFolderTest, AnImageOfAnotherSizeOrADamagedOneIsRefusedByName) {
    write("img1.png", image(10));
    write("img2.png", image(20, cv::Size(64, 48)));
    // Its name makes it a frame, so it is counted and fails only when read.
    meniskor::test::writeFile(dir.file("img3.png"), "not a picture");
    write("img4.png", image(40));
    ImageFolder folder;
    cv::Mat out;
    ASSERT_TRUE(folder.open(dir.path(), out));
    ASSERT_EQ(folder.count(), 4);
    const meniskor::Status other = folder.read(1, out);
    EXPECT_EQ(other.reason(), "img2.png is 64 x 48, not 40 x 30 like the first image");
    EXPECT_EQ(folder.read(2, out).reason(), "img3.png cannot be read as an image");
    // The images after them are read.
    ASSERT_TRUE(folder.read(3, out));
    EXPECT_EQ(cv::norm(out, image(40), cv::NORM_INF), 0.0);
}

// One object is opened again after each failure, so this also shows that a failed open does not
// hinder the next.
TEST_F(ImageFolderTest, AFolderWithoutImagesOrAnUnreadableFirstImageIsRefused) {
    ImageFolder folder;
    cv::Mat out;
    EXPECT_EQ(folder.open(dir.path(), out).reason(), "it holds no images (TIFF, PNG, BMP or JPEG)");
    meniskor::test::writeFile(dir.file("frames.txt"), "1, 2, 3\n");
    EXPECT_EQ(folder.open(dir.path(), out).reason(), "it holds no images (TIFF, PNG, BMP or JPEG)");
    // An empty file is listed by its name, so the failure moves from the listing to the decoding
    // of the first image.
    meniskor::test::writeFile(dir.file("img1.png"), "");
    EXPECT_EQ(folder.open(dir.path(), out).reason(), "img1.png cannot be read as an image");
    const meniskor::Status missing = folder.open(dir.file("missing"), out);
    // Only this part is compared, because the rest of the message is the system's own text.
    EXPECT_NE(missing.reason().find("cannot be listed"), std::string::npos) << missing.reason();
}

}  // namespace
