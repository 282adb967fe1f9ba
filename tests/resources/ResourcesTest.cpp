// SPDX-License-Identifier: GPL-3.0-or-later
#include "LinkCursor.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

namespace {

// Checks the pictures, icon and cursor compiled into the program, from their raw bytes and through
// Qt's decoders. Small readers fetch little-endian fields from a QByteArray; the GIF test walks
// the block structure with them, and the icon and cursor tests share a layout check and a
// hand-written DIB decoder. Images are compared as row-by-row pixel lists. The byte readers leave
// range checks to their callers, so size and layout checks have to come first, and a fatal failure
// inside the layout helper must stop the test that called it.
constexpr int kPictureWidth = 39;
constexpr int kPictureHeight = 43;

QByteArray readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

unsigned byteAt(const QByteArray& data, qsizetype at)
{
    // Plain char may be signed: without the cast 0xF9 could widen to 0xFFFFFFF9 and miss its
    // comparison. The position must lie inside the array.
    return static_cast<unsigned char>(data.at(at));
}

unsigned le16(const QByteArray& data, qsizetype at)
{
    // The low byte comes first: hex 27 00 in the file gives 39, the picture width.
    return byteAt(data, at) | byteAt(data, at + 1) << 8;
}

std::uint32_t le32(const QByteArray& data, qsizetype at)
{
    return le16(data, at) | std::uint32_t(le16(data, at + 2)) << 16;
}

// All transparent pixels count as the same, whatever colour the decoder leaves in them.
QRgb normalized(QRgb pixel)
{
    return qAlpha(pixel) == 0 ? 0 : pixel;
}

std::vector<QRgb> pixelsOf(const QImage& image)
{
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back(normalized(image.pixel(x, y)));
    return pixels;
}

// What the committed pictures must be: their frames, sizes and the palettes.
struct GifCase {
    const char* name;
    unsigned paletteSize;
};

void PrintTo(const GifCase& c, std::ostream* out)
{
    *out << c.name;
}

class GifFile : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifFile, IsOneTransparentImageOfTheWindowsPictureSize)
{
    const GifCase c = GetParam();
    const QByteArray gif = readResource(QStringLiteral(":/trovik/") + c.name);
    ASSERT_FALSE(gif.isEmpty()) << c.name;
    ASSERT_GT(gif.size(), 13);

    EXPECT_EQ(gif.left(6), QByteArray("GIF89a"));
    EXPECT_EQ(le16(gif, 6), unsigned(kPictureWidth));
    EXPECT_EQ(le16(gif, 8), unsigned(kPictureHeight));
    const unsigned screenFlags = byteAt(gif, 10);
    ASSERT_TRUE(screenFlags & 0x80) << "no global colour table";
    // The low three bits hold n for 2 to the power n + 1 entries: 7 gives 256, 2 gives 8.
    const unsigned paletteSize = 2u << (screenFlags & 0x07);
    EXPECT_EQ(paletteSize, c.paletteSize);

    qsizetype at = 13 + 3 * paletteSize;
    int images = 0;
    int controlBlocks = 0;
    bool controlBeforeImage = false;
    bool trailer = false;
    // A sub-block is a length byte and that many data bytes; a zero length ends the chain. The
    // last step passes the zero, so in a file cut short the position ends up beyond the size and
    // the final position check fails.
    auto skipSubBlocks = [&] {
        while (at < gif.size() && byteAt(gif, at) != 0)
            at += 1 + byteAt(gif, at);
        ++at;
    };
    while (at < gif.size() && !trailer) {
        const unsigned introducer = byteAt(gif, at);
        if (introducer == 0x21) {
            ASSERT_LT(at + 2, gif.size());
            if (byteAt(gif, at + 1) == 0xF9) {
                ++controlBlocks;
                ASSERT_LE(at + 8, gif.size());
                EXPECT_EQ(byteAt(gif, at + 2), 4u);
                EXPECT_TRUE(byteAt(gif, at + 3) & 0x01) << "transparency flag";
                EXPECT_EQ(le16(gif, at + 4), 0u) << "delay";
                EXPECT_EQ(byteAt(gif, at + 6), 0u) << "transparent index";
                controlBeforeImage = images == 0;
            }
            at += 2;
            skipSubBlocks();
        } else if (introducer == 0x2C) {
            ++images;
            ASSERT_LE(at + 11, gif.size());
            EXPECT_EQ(le16(gif, at + 1), 0u);
            EXPECT_EQ(le16(gif, at + 3), 0u);
            EXPECT_EQ(le16(gif, at + 5), unsigned(kPictureWidth));
            EXPECT_EQ(le16(gif, at + 7), unsigned(kPictureHeight));
            EXPECT_EQ(byteAt(gif, at + 9) & 0xC0, 0u) << "local table or interlace";
            // Ten descriptor bytes and the LZW code size byte lie before the data; a local colour
            // table would come in between, which is why the flags are checked.
            at += 11;
            skipSubBlocks();
        } else {
            // An unknown block has no known length, so it fails the test and ends the walk just as
            // the trailer does.
            EXPECT_EQ(introducer, 0x3Bu) << "unknown block at " << at;
            trailer = true;
            ++at;
        }
    }
    EXPECT_TRUE(trailer);
    EXPECT_EQ(at, gif.size()) << "bytes after the trailer";
    EXPECT_EQ(images, 1);
    EXPECT_EQ(controlBlocks, 1);
    EXPECT_TRUE(controlBeforeImage);

    const QImage image = QImage::fromData(gif);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kPictureWidth, kPictureHeight));
}

// The last argument turns frame0.gif into frame0, because googletest allows letters, digits and
// underscores in such names but no dot.
INSTANTIATE_TEST_SUITE_P(Pictures, GifFile,
    ::testing::Values(GifCase{"frame0.gif", 256}, GifCase{"frame1.gif", 256},
                      GifCase{"frame2.gif", 256}, GifCase{"frame3.gif", 256},
                      GifCase{"frame4.gif", 256}, GifCase{"frame5.gif", 256},
                      GifCase{"busy.gif", 8}),
    [](const auto& info) { return QString::fromLatin1(info.param.name).section('.', 0, 0).toStdString(); });

// Each k x k block (edge blocks cut short) takes the colour most of its pixels have; a tie
// goes to the colour met first in reading order.
std::vector<QRgb> mosaicOf(const std::vector<QRgb>& sharp, int k)
{
    std::vector<QRgb> out(sharp.size());
    for (int by = 0; by < kPictureHeight; by += k) {
        for (int bx = 0; bx < kPictureWidth; bx += k) {
            std::vector<QRgb> block;
            // With k = 5 the blocks at the right edge are 4 wide (35 to 38) and those at the
            // bottom 3 high (40 to 42).
            for (int y = by; y < std::min(by + k, kPictureHeight); ++y)
                for (int x = bx; x < std::min(bx + k, kPictureWidth); ++x)
                    block.push_back(sharp[y * kPictureWidth + x]);
            std::map<QRgb, int> counts;
            for (QRgb colour : block)
                ++counts[colour];
            QRgb winner = block.front();
            // Going through the block in reading order and replacing on a strictly higher count
            // settles ties: for A B B A both count 2 and A stays.
            for (QRgb colour : block)
                if (counts[colour] > counts[winner])
                    winner = colour;
            for (int y = by; y < std::min(by + k, kPictureHeight); ++y)
                for (int x = bx; x < std::min(bx + k, kPictureWidth); ++x)
                    out[y * kPictureWidth + x] = winner;
        }
    }
    return out;
}

TEST(AnimationFrames, AreTheBusyPictureSharpThenAsCoarserMosaics)
{
    EXPECT_EQ(readResource(":/trovik/frame0.gif"), readResource(":/trovik/frame1.gif"));

    const QImage frame0(QStringLiteral(":/trovik/frame0.gif"));
    ASSERT_FALSE(frame0.isNull());
    const std::vector<QRgb> sharp = pixelsOf(frame0);
    const auto transparent = std::count(sharp.begin(), sharp.end(), QRgb(0));
    EXPECT_GT(transparent, 0) << "the picture needs a transparent background";
    EXPECT_LT(transparent, qsizetype(sharp.size()) * 3 / 4) << "the picture is hardly there";

    const QImage busy(QStringLiteral(":/trovik/busy.gif"));
    ASSERT_FALSE(busy.isNull());
    EXPECT_EQ(pixelsOf(busy), sharp);

    for (int k = 2; k <= 5; ++k) {
        SCOPED_TRACE(k);
        const QImage frame(QStringLiteral(":/trovik/frame%1.gif").arg(k));
        ASSERT_FALSE(frame.isNull());
        const std::vector<QRgb> pixels = pixelsOf(frame);
        EXPECT_EQ(pixels, mosaicOf(sharp, k));
        EXPECT_NE(pixels, sharp);
    }
}

// Decodes the one image of an ICO or CUR file (uncompressed DIB with XOR and AND masks)
// straight from the bytes, so Qt's reading of the file can be checked against the layout.
QImage decodeDib(const QByteArray& file, unsigned bitsPerPixel)
{
    // No range checks are made here, so the layout must be verified beforehand. Offset 18 is the
    // image offset field: 6 header bytes plus 12 into the directory entry.
    const qsizetype dib = le32(file, 18);
    const int width = int(le32(file, dib + 4));
    const int height = int(le32(file, dib + 8)) / 2;
    const qsizetype palette = dib + le32(file, dib);
    const qsizetype xor_ = palette + 4 * (qsizetype(1) << bitsPerPixel);
    // Rows are padded to whole 32-bit words: 32 pixels at 4 bits take 16 bytes, at 8 bits 32, and
    // in the mask 4.
    const qsizetype stride = (width * bitsPerPixel + 31) / 32 * 4;
    const qsizetype mask = xor_ + stride * height;
    const qsizetype maskStride = (width + 31) / 32 * 4;
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // DIB rows run bottom up, so image row 0 is read from the last stored row.
        const int row = height - 1 - y;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1. A set bit means
            // transparent, whatever colour index is stored.
            if (byteAt(file, mask + row * maskStride + x / 8) & (0x80 >> (x % 8))) {
                image.setPixel(x, y, 0);
                continue;
            }
            const qsizetype bit = qsizetype(x) * bitsPerPixel;
            const unsigned packed = byteAt(file, xor_ + row * stride + bit / 8);
            // At 4 bits, x = 0 shifts by 4 for the high half and x = 1 by 0 for the low half; at 8
            // bits the shift stays 0.
            const unsigned index = (packed >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
            const qsizetype entry = palette + 4 * index;
            image.setPixel(x, y, qRgb(int(byteAt(file, entry + 2)), int(byteAt(file, entry + 1)),
                                      int(byteAt(file, entry))));
        }
    }
    return image;
}

// The directory entry and the image header of a one-image ICO (type 1) or CUR (type 2) file.
void expectIconLayout(const QByteArray& file, unsigned type, unsigned bitsPerPixel,
                      unsigned directoryColours, unsigned field4, unsigned field6)
{
    ASSERT_GE(file.size(), 22 + 40);
    EXPECT_EQ(le16(file, 0), 0u);
    EXPECT_EQ(le16(file, 2), type);
    EXPECT_EQ(le16(file, 4), 1u) << "image count";
    EXPECT_EQ(byteAt(file, 6), 32u);
    EXPECT_EQ(byteAt(file, 7), 32u);
    EXPECT_EQ(byteAt(file, 8), directoryColours);
    EXPECT_EQ(le16(file, 10), field4);
    EXPECT_EQ(le16(file, 12), field6);
    const std::uint32_t size = le32(file, 14);
    const std::uint32_t offset = le32(file, 18);
    EXPECT_EQ(offset, 22u);
    EXPECT_EQ(qsizetype(offset) + size, file.size());

    const unsigned colours = 1u << bitsPerPixel;
    EXPECT_EQ(le32(file, 22), 40u) << "BITMAPINFOHEADER";
    EXPECT_EQ(le32(file, 26), 32u);
    EXPECT_EQ(le32(file, 30), 64u) << "XOR and AND mask heights together";
    EXPECT_EQ(le16(file, 34), 1u);
    EXPECT_EQ(le16(file, 36), bitsPerPixel);
    EXPECT_EQ(le32(file, 38), 0u) << "compression";
    const std::uint32_t used = le32(file, 54);
    EXPECT_TRUE(used == 0 || used == colours) << used;
    const unsigned stride = (32 * bitsPerPixel + 31) / 32 * 4;
    // Header, palette, colour rows, mask rows: 40 + 1024 + 1024 + 128 = 2216 at 8 bits, 40 + 64 +
    // 512 + 128 = 744 at 4 bits.
    EXPECT_EQ(size, 40 + 4 * colours + 32 * stride + 32 * 4);
}

TEST(ProgramIcon, IsOne32By32ImageWith256ColoursAndTheDesktopPngMatchesIt)
{
    const QByteArray ico = readResource(":/trovik/trovik.ico");
    // 256 colours do not fit the entry's one-byte count, which then holds 0; 1 and 8 are planes
    // and bits per pixel.
    expectIconLayout(ico, 1, 8, 0, 1, 8);
    // ASSERT in a helper returns from the helper alone, so the test has to stop itself before
    // decodeDib reads at unchecked offsets.
    if (::testing::Test::HasFatalFailure())
        return;

    const QImage decoded = decodeDib(ico, 8);
    const QImage viaQt(QStringLiteral(":/trovik/trovik.ico"));
    ASSERT_FALSE(viaQt.isNull());
    ASSERT_EQ(viaQt.size(), QSize(32, 32));
    const std::vector<QRgb> pixels = pixelsOf(decoded);
    EXPECT_EQ(pixelsOf(viaQt), pixels);
    const auto transparent = std::count(pixels.begin(), pixels.end(), QRgb(0));
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, qsizetype(pixels.size()) * 3 / 4);

    const QImage png(QStringLiteral(TROVIK_RESOURCE_DIR "/trovik-32.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(pixelsOf(png), pixels);
    // The larger pictures are checked for size alone; a file that cannot be loaded gives a null
    // image of size 0 by 0 and fails too.
    for (int size : {48, 64, 128}) {
        const QImage larger(QStringLiteral(TROVIK_RESOURCE_DIR "/trovik-%1.png").arg(size));
        EXPECT_EQ(larger.size(), QSize(size, size));
    }
}

TEST(LinkCursor, IsA16ColourHandWhoseFingerTipIsTheHotSpot)
{
    const QByteArray cur = readResource(":/trovik/link.cur");
    // A cursor's directory entry holds the hot spot where an icon's holds planes and bits.
    expectIconLayout(cur, 2, 4, 16, 12, 1);
    if (::testing::Test::HasFatalFailure())
        return;

    const QImage decoded = decodeDib(cur, 4);
    EXPECT_EQ(pixelsOf(QImage::fromData(cur, "CUR")), pixelsOf(decoded));
    // The tip is pinned from both sides: (12, 1) must be visible and the whole of row 0 above it
    // transparent.
    EXPECT_NE(qAlpha(decoded.pixel(12, 1)), 0) << "the hot spot is on the hand";
    for (int x = 0; x < 32; ++x)
        EXPECT_EQ(qAlpha(decoded.pixel(x, 0)), 0) << "nothing above the finger tip, at x " << x;

    const QCursor cursor = trovik::loadLinkCursor();
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor.hotSpot(), QPoint(12, 1));
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
}

TEST(ResourceFiles, AreTheCommittedFilesAtTheirResourcePaths)
{
    for (const char* name : {"trovik.ico", "frame0.gif", "frame1.gif", "frame2.gif", "frame3.gif",
                             "frame4.gif", "frame5.gif", "busy.gif", "link.cur"}) {
        SCOPED_TRACE(name);
        QFile committed(QStringLiteral(TROVIK_RESOURCE_DIR "/") + name);
        ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
        const QByteArray compiledIn = readResource(QStringLiteral(":/trovik/") + name);
        // An empty file on both sides would pass the comparison alone, so emptiness is ruled out
        // first.
        EXPECT_FALSE(compiledIn.isEmpty());
        EXPECT_EQ(compiledIn, committed.readAll());
    }
}

} // namespace
