// Reading and writing Targa files, and the pixel operations of the images.
#include "core/memory_stream.h"
#include "datafiles/image_exceptions.h"
#include "datafiles/targa_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<unsigned char>;

namespace {

// The fields of a Targa header in file order. The defaults describe a run-length true-colour image
// (type 10) with 32 bits per pixel and the origin at the top left, so a test sets only the size
// and what it wants to vary.
struct Header {
    std::uint8_t idLength = 0, mapType = 0, type = 10;
    std::uint16_t firstEntry = 0, mapLength = 0;
    std::uint8_t entrySize = 0;
    std::uint16_t xOrigin = 0, yOrigin = 0, width = 0, height = 0;
    std::uint8_t depth = 32, descriptor = 0x28;
};

// Targa numbers are stored low byte first: 0x1234 becomes 0x34, 0x12.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

// Written field by field, because the struct may contain padding while the file header is exactly
// 18 bytes.
Bytes headerBytes(const Header& h) {
    Bytes b{h.idLength, h.mapType, h.type};
    put16(b, h.firstEntry);
    put16(b, h.mapLength);
    b.push_back(h.entrySize);
    put16(b, h.xOrigin);
    put16(b, h.yOrigin);
    put16(b, h.width);
    put16(b, h.height);
    b.push_back(h.depth);
    b.push_back(h.descriptor);
    return b;
}

void append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// Rewound after writing, so that a reader starts at the header.
std::unique_ptr<CMemoryStream> streamOf(const Bytes& b) {
    auto s = std::make_unique<CMemoryStream>();
    s->Write(b.data(), static_cast<std::uint32_t>(b.size()));
    s->Seek(0, 0);
    return s;
}

// Takes the whole buffer, wherever the stream stands.
Bytes contents(CMemoryStream& s) {
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Four bytes in the order blue, green, red, alpha: 10 gives 10, 11, 12, 255. The distinct values
// reveal swapped channels.
Bytes pixel(unsigned char v) {
    return {v, static_cast<unsigned char>(v + 1), static_cast<unsigned char>(v + 2), 0xFF};
}

// The raw storage from the top row down. For a colour-mapped image these are palette indices, one
// byte per pixel, not colours.
Bytes pixelsOf(Image::CDataBase& image) {
    return Bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
}

// The stream ends with this call, while the caller keeps the file object to ask for its origin and
// row order.
std::unique_ptr<Image::CDataBase> loadBytes(const Bytes& b, Image::CTargaFile& file) {
    auto s = streamOf(b);
    return file.loadData(*s);
}

// 2 x 2 run-length file whose stored rows are (p10 p20) and (p30 p40): one raw packet for the
// first stored row, one run packet for the second.
Bytes twoByTwo(std::uint8_t descriptor) {
    Header h;
    h.width = 2;
    h.height = 2;
    h.descriptor = descriptor;
    Bytes b = headerBytes(h);
    // A packet starts with a byte whose high bit marks a run and whose low seven bits hold the
    // count less one: 0x01 is two raw pixels, 0x81 one pixel repeated twice.
    b.push_back(0x01);
    append(b, pixel(10));
    append(b, pixel(20));
    b.push_back(0x81);
    append(b, pixel(30));
    return b;
}

} // namespace

TEST(TargaLoad, TrueColourRunLengthInEveryOrigin) {
    Bytes top = pixel(10), second = pixel(20), run = pixel(30);
    Bytes storedFirst = top;
    append(storedFirst, second);
    Bytes storedSecond = run;
    append(storedSecond, run);
    struct Case {
        std::uint8_t descriptor;
        int rowOrder;
        Bytes expected;
    };
    // Images are held from the top row down, so a file stored from the bottom up has its two rows
    // exchanged. Zeros stand for 2 x 2 pixels of 4 bytes.
    Bytes topLeft = storedFirst, bottomLeft = storedSecond, zeros(16, 0);
    append(topLeft, storedSecond);
    append(bottomLeft, storedFirst);
    // In the descriptor 0x20 means that rows start at the top and 0x10 that they start at the
    // right. Right-hand origins load without an error but leave the pixels zero.
    const Case cases[] = {
        {0x28, Image::CTargaFile::kTopLeft, topLeft}, {0x08, Image::CTargaFile::kBottomLeft, bottomLeft},
        {0x38, Image::CTargaFile::kTopRight, zeros},  {0x18, Image::CTargaFile::kBottomRight, zeros},
        {0x2F, Image::CTargaFile::kTopLeft, topLeft}, // the low bits are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        Image::CTargaFile file;
        auto image = loadBytes(twoByTwo(c.descriptor), file);
        ASSERT_TRUE(image);
        EXPECT_STREQ(image->GetClassName(), "Image::CData");
        EXPECT_EQ(image->GetWidth(), 2);
        EXPECT_EQ(image->GetHeight(), 2);
        EXPECT_EQ(file.GetRowOrder(), c.rowOrder);
        EXPECT_EQ(pixelsOf(*image), c.expected);
    }
}

TEST(TargaLoad, PacketsMayCrossRowsFromTheBottomUp) {
    Header h;
    h.width = 2;
    h.height = 3;
    h.descriptor = 0x08;
    Bytes b = headerBytes(h);
    // A raw packet over the bottom row and half the middle one, then a run over the rest.
    b.push_back(0x02);
    // The header byte 0x02 announces three raw pixels, one more than a row holds, so the packet
    // has to continue in the row above.
    for (unsigned char v : {10, 20, 30})
        append(b, pixel(v));
    b.push_back(0x82);
    append(b, pixel(40));
    Image::CTargaFile file;
    auto image = loadBytes(b, file);
    Bytes expected;
    // The stored order is 10 20, 30 40, 40 40 from the bottom row up, so from the top it reads 40
    // 40, 30 40, 10 20.
    for (unsigned char v : {40, 40, 30, 40, 10, 20})
        append(expected, pixel(v));
    EXPECT_EQ(pixelsOf(*image), expected);
    EXPECT_TRUE(file.atEnd());
}

TEST(TargaLoad, KeepsOriginIdentificationAndStopsAtTheLastPixel) {
    Header h;
    // The three bytes after the header are the identification, which becomes the name of the
    // image. A reader that skipped them would take 'a' for a packet.
    h.idLength = 3;
    h.xOrigin = 0x1234;
    h.yOrigin = 7;
    h.width = 3;
    h.height = 1;
    Bytes b = headerBytes(h);
    append(b, {'a', 'b', 'c'});
    // A run longer than the image: the rest is ignored, as is whatever follows.
    b.push_back(0x85);
    // The packet byte 0x85 asks for six pixels where the image has room for three, so the run must
    // be cut off there to stay inside the buffer.
    append(b, pixel(40));
    append(b, {1, 2, 3, 4, 5});
    Image::CTargaFile file;
    auto image = loadBytes(b, file);
    EXPECT_EQ(image->GetName(), "abc");
    EXPECT_EQ(file.GetXOrigin(), 0x1234);
    EXPECT_EQ(file.GetYOrigin(), 7);
    Bytes expected = pixel(40);
    append(expected, pixel(40));
    append(expected, pixel(40));
    EXPECT_EQ(pixelsOf(*image), expected);
}

TEST(TargaLoad, ColourMappedPlainAndRunLength) {
    // A palette of 16 entries with 24 bits each, stored blue, green, red. Both files share it and
    // differ only in how the indices are stored.
    Header h;
    h.mapType = 1;
    h.mapLength = 16;
    h.entrySize = 24;
    h.width = 3;
    h.height = 2;
    h.depth = 8;
    h.descriptor = 0x20;
    Bytes palette;
    for (int i = 0; i < 16; ++i)
        append(palette, {static_cast<unsigned char>(i), 0x11, 0x22});

    h.type = 1;
    Bytes plain = headerBytes(h);
    append(plain, palette);
    // Type 1 holds the six indices without packets.
    append(plain, {0, 1, 2, 3, 4, 15});
    h.type = 9;
    Bytes rle = headerBytes(h);
    append(rle, palette);
    // 0x82 repeats index 5 three times, and 0x02 is followed by three plain indices.
    append(rle, {0x82, 5, 0x02, 6, 7, 8});

    for (auto* bytes : {&plain, &rle}) {
        Image::CTargaFile file;
        auto image = loadBytes(*bytes, file);
        auto* mapped = dynamic_cast<Image::CMapData*>(image.get());
        ASSERT_TRUE(mapped);
        EXPECT_EQ(mapped->GetEntrySize(), 24);
        // Entry 3 is stored as 03 11 22 and reads as 0x221103 with the low byte first. The top
        // byte is masked out because 24-bit entries carry no alpha.
        EXPECT_EQ(mapped->GetPalette()[3] & 0xFFFFFF, 0x221103u);
        // Entries beyond the 16 in the file must be zero, so an index past the stored map meets a
        // defined colour.
        for (int i = 16; i < 256; ++i)
            ASSERT_EQ(mapped->GetPalette()[i], 0u) << i;
    }
    Image::CTargaFile file;
    auto image = loadBytes(plain, file);
    EXPECT_EQ(pixelsOf(*image), (Bytes{0, 1, 2, 3, 4, 15}));
    // Colours are looked up through the palette.
    EXPECT_EQ(image->pixelAt(2, 1)[0], 15);
    // For a mapped image pixelAt answers the colour of the index: pixel 2, 1 holds index 15, whose
    // entry is 15, 0x11, 0x22.
    EXPECT_EQ(image->pixelAt(2, 1)[1], 0x11);
    // The same file object loads a second image, so nothing of the first load may linger in it.
    auto rleImage = loadBytes(rle, file);
    EXPECT_EQ(pixelsOf(*rleImage), (Bytes{5, 5, 5, 6, 7, 8}));
}

TEST(TargaLoad, RefusesWhatTheGameDoesNotUse) {
    struct Case {
        const char* what;
        Header header;
        const char* message;
    };
    // Starts from a 1 x 1 header with the defaults, so each case differs from them only in the
    // fields it names.
    auto with = [](auto change) {
        Header h;
        h.width = 1;
        h.height = 1;
        change(h);
        return h;
    };
    // The message depends on which check comes first. The 16-bit map, for instance, has no map
    // entries either but is refused for its pixel size. The interleaved case is the default 0x28
    // with the interleave bit 0x40 added.
    const Case cases[] = {
        {"uncompressed true colour", with([](Header& h) { h.type = 2; }),
         "CTargaFile::load::Unsupported image data format."},
        {"map with true colour", with([](Header& h) { h.mapType = 1; }),
         "CTargaFile::load::Unsupported image data format."},
        {"map type 2", with([](Header& h) { h.mapType = 2, h.type = 1; }),
         "CTargaFile::load::Unsupported image data format."},
        {"24-bit", with([](Header& h) { h.depth = 24; }),
         "CTargaFile::load::Loaded file doesn't match in pixel size."},
        {"16-bit map", with([](Header& h) { h.mapType = 1, h.type = 1, h.depth = 16; }),
         "CTargaFile::load::Loaded file doesn't match in pixel size."},
        {"shifted map", with([](Header& h) { h.mapType = 1, h.type = 9, h.firstEntry = 1; }),
         "CTargaFile::load::Image map indexing shift is not supported."},
        {"long map", with([](Header& h) { h.mapType = 1, h.type = 1, h.mapLength = 257; }),
         "CTargaFile::load::More than 256 entries in palette not supported."},
        {"interleaved", with([](Header& h) { h.descriptor = 0x68; }),
         "CTargaFile::load::Loaded file is interleaved."},
        {"wide map entries",
         with([](Header& h) { h.mapType = 1, h.type = 1, h.mapLength = 1, h.entrySize = 40, h.depth = 8; }),
         "CTargaFile::load::Palette entries above 32 bits not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image::CTargaFile file;
        Bytes b = headerBytes(c.header);
        append(b, Bytes(8, 0));
        auto s = streamOf(b);
        try {
            file.load(*s);
            ADD_FAILURE() << "no failure";
        } catch (const Image::CException& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
        }
    }
    Image::CTargaFile file;
    Bytes cut = headerBytes(with([](Header&) {}));
    // Ten of the 18 header bytes: a file that ends inside its header must raise the image
    // exception too.
    cut.resize(10);
    auto s = streamOf(cut);
    EXPECT_THROW(file.load(*s), Image::CException);
}

namespace {

// The extension area and footer as the writer lays them out, for 2010-03-04 05:06:07 UTC.
Bytes extensionAndFooter(std::uint32_t offset) {
    // The extension area starts with its own size, 495 bytes, and the footer adds 26: two offsets
    // of 4 bytes and an 18-byte signature.
    Bytes b;
    put16(b, 495);
    // Unused text fields are filled with blanks and closed by a zero byte, so text(40) takes 41
    // bytes.
    auto text = [&](int blanks) {
        b.insert(b.end(), blanks, ' ');
        b.push_back(0);
    };
    text(40);
    for (int i = 0; i < 4; ++i)
        text(80);
    // The time stamp is stored as month, day, year, hour, minute, second, with two bytes for each.
    for (int v : {3, 4, 2010, 5, 6, 7})
        put16(b, v);
    text(40);
    b.insert(b.end(), 6, 0);
    text(40);
    append(b, {0, 0, ' '});
    b.insert(b.end(), 24, 0);
    // In the Targa format attribute type 3 says that the alpha channel holds useful data.
    b.push_back(3);
    EXPECT_EQ(b.size(), 495u);
    // The footer points to the extension area, so the caller passes the size of everything written
    // before it. The second offset is zero because there is no developer area.
    put16(b, offset & 0xFFFF);
    put16(b, offset >> 16);
    b.insert(b.end(), 4, 0);
    const char* signature = "TRUEVISION-XFILE.";
    // The signature has 17 characters, and the closing zero byte is part of it, which makes 18.
    b.insert(b.end(), signature, signature + 18);
    return b;
}

// Replaces the clock of the writer, since the extension area contains the time of saving and the
// bytes could not be compared otherwise.
std::time_t fixedTime() {
    return 1267679167; // 2010-03-04 05:06:07 UTC
}

// 2 x 2 true-colour image: top row pixel(10) pixel(20), bottom row pixel(30) pixel(40).
void sample(Image::CData& image) {
    image.setWidth(2);
    image.setHeight(2);
    std::size_t at = 0;
    for (unsigned char v : {10, 20, 30, 40}) {
        Bytes p = pixel(v);
        std::memcpy(image.GetPixels() + at, p.data(), 4);
        at += 4;
    }
}

} // namespace

TEST(TargaSave, WritesTheReferenceBytesForBothOrigins) {
    // The same picture is saved in both row orders; only the descriptor and the order of the two
    // rows may differ.
    for (int order : {Image::CTargaFile::kBottomLeft, Image::CTargaFile::kTopLeft}) {
        SCOPED_TRACE(order);
        Image::CData image;
        sample(image);
        Image::CTargaFile file;
        file.SetTimeSource(fixedTime);
        file.SetOrigin(3, 4);
        file.SetRowOrder(order);
        CMemoryStream out;
        file.save(out, image);

        Header h;
        h.xOrigin = 3;
        h.yOrigin = 4;
        h.width = 2;
        h.height = 2;
        h.descriptor = order == Image::CTargaFile::kTopLeft ? 0x28 : 0x08;
        Bytes expected = headerBytes(h);
        // Each row becomes one raw packet of two pixels, 9 bytes in all.
        Bytes topRow{0x01}, bottomRow{0x01};
        append(topRow, pixel(10));
        append(topRow, pixel(20));
        append(bottomRow, pixel(30));
        append(bottomRow, pixel(40));
        append(expected, order == Image::CTargaFile::kTopLeft ? topRow : bottomRow);
        append(expected, order == Image::CTargaFile::kTopLeft ? bottomRow : topRow);
        // Header and rows take 18 + 9 + 9 = 36 bytes, so the footer must point to offset 36.
        append(expected, extensionAndFooter(static_cast<std::uint32_t>(expected.size())));
        EXPECT_EQ(contents(out), expected);

        // And it reads back as the same picture.
        out.Seek(0, 0);
        // A new object, so the row order has to come from the file and not from what was set for
        // saving.
        Image::CTargaFile reader;
        auto back = reader.loadData(out);
        EXPECT_EQ(pixelsOf(*back), pixelsOf(image));
    }
}

TEST(TargaSave, ColourMappedImageWithItsPalette) {
    Image::CMapData image;
    image.SetEntrySize(24);
    image.setWidth(2);
    image.setHeight(1);
    image.GetPixels()[0] = 1;
    image.GetPixels()[1] = 255;
    // The top bytes differ from zero in one entry and not in the other, yet neither may appear in
    // the file, as the entry size is 24 bits.
    image.GetPalette()[1] = 0xFF010203;
    image.GetPalette()[255] = 0x00A0B0C0;
    Image::CTargaFile file;
    file.SetTimeSource(fixedTime);
    CMemoryStream out;
    file.save(out, image);

    Header h;
    h.mapType = 1;
    h.type = 1;
    // The whole palette is written, although the image uses just two indices.
    h.mapLength = 256;
    h.entrySize = 24;
    h.width = 2;
    h.height = 1;
    h.depth = 8;
    h.descriptor = 0x08;
    Bytes expected = headerBytes(h);
    Bytes palette(256 * 3, 0);
    // Entry 1 starts at byte 3 and entry 255 at byte 765. Each is written low byte first, so
    // 0x010203 becomes 3, 2, 1.
    palette[3] = 3, palette[4] = 2, palette[5] = 1;
    palette[765] = 0xC0, palette[766] = 0xB0, palette[767] = 0xA0;
    append(expected, palette);
    // Mapped pixels are saved as plain indices of type 1, without packet bytes.
    append(expected, {1, 255});
    append(expected, extensionAndFooter(static_cast<std::uint32_t>(expected.size())));
    EXPECT_EQ(contents(out), expected);
}

TEST(TargaSave, PacketsNeverSpanRowsAndTheSizeFollows) {
    // A packet holds at most 128 pixels, so a row of 300 needs three: 128, 128 and 44.
    const int w = 300, h = 3;
    Image::CData image;
    image.setWidth(w);
    image.setHeight(h);
    // Each pixel differs from its neighbour by 28 in every byte, modulo 256, so there are no equal
    // neighbours in the picture.
    for (std::uint32_t i = 0; i < image.GetByteCount(); ++i)
        image.GetPixels()[i] = static_cast<unsigned char>(i * 7);
    Image::CTargaFile file;
    CMemoryStream out;
    file.save(out, image);
    Bytes b = contents(out);
    // Header 18, pixels 4 * 300 * 3 = 3600 and three packet bytes for each of three rows give
    // 3627.
    const std::size_t pixelEnd = 18 + 4 * w * h + h * ((w + 127) / 128);
    ASSERT_EQ(b.size(), pixelEnd + 495 + 26);
    // The footer is the last 26 bytes and begins with the offset of the extension area, low byte
    // first.
    std::uint32_t offset =
        b[b.size() - 26] | b[b.size() - 25] << 8 | b[b.size() - 24] << 16 | b[b.size() - 23] << 24;
    EXPECT_EQ(offset, pixelEnd);
    std::vector<int> packets;
    // Walks from packet to packet: a raw packet takes its header byte and 4 bytes per pixel. A run
    // would break this step, so the high bit is checked first.
    for (std::size_t at = 18; at < pixelEnd;) {
        ASSERT_EQ(b[at] & 0x80, 0);
        packets.push_back(b[at] + 1);
        at += 1 + 4 * (b[at] + 1);
    }
    // The count starts again at 128 after each 44, which shows that no packet reaches into the
    // next row.
    EXPECT_EQ(packets, (std::vector<int>{128, 128, 44, 128, 128, 44, 128, 128, 44}));

    Image::CTargaFile reader;
    out.Seek(0, 0);
    auto back = reader.loadData(out);
    EXPECT_EQ(pixelsOf(*back), pixelsOf(image));
}

TEST(TargaSave, ReloadedBottomLeftFileKeepsItsRowOrder) {
    Image::CTargaFile file;
    file.SetTimeSource(fixedTime);
    Bytes original = twoByTwo(0x08);
    // Loading leaves the row order of the file in the object, and the save below uses it without a
    // call to SetRowOrder.
    auto image = loadBytes(original, file);
    CMemoryStream out;
    file.save(out, *image);
    Bytes b = contents(out);
    EXPECT_EQ(b[17], 0x08);
    // The stored rows come back in the file's order (as raw packets).
    Bytes rows{0x01};
    append(rows, pixel(10));
    append(rows, pixel(20));
    // The second row was a run packet in the original; it comes back as two raw pixels with the
    // same value.
    rows.push_back(0x01);
    append(rows, pixel(30));
    append(rows, pixel(30));
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 18 + rows.size()), rows);
}

TEST(TargaSave, RefusesRightHandOriginsAfterTheFirstHeaderBytes) {
    for (int order : {Image::CTargaFile::kTopRight, Image::CTargaFile::kBottomRight}) {
        Image::CData image;
        sample(image);
        Image::CTargaFile file;
        file.SetRowOrder(order);
        CMemoryStream out;
        try {
            file.save(out, image);
            ADD_FAILURE();
        } catch (const Image::CException& e) {
            EXPECT_EQ(e.GetMessage(), "CTargaFile::Unsupported origin.");
        }
        // The descriptor with the origin is the last of the 18 header bytes, and the refusal comes
        // just before it. The caller is left with a partial header in the stream.
        EXPECT_EQ(out.GetSize(), 17u);
    }
}

TEST(TargaImage, AlphaBoundsCropAndPaste) {
    Image::CData image;
    image.setWidth(5);
    image.setHeight(4);
    // Without a visible pixel the rectangle is inverted, with left and top at the image size and
    // right and bottom at 1. A caller can recognise the empty case by left being greater than or
    // equal to right in an image this wide.
    Image::CRect none = image.alphaBounds();
    EXPECT_EQ(none.left, 5);
    EXPECT_EQ(none.top, 4);
    EXPECT_EQ(none.right, 1);
    EXPECT_EQ(none.bottom, 1);

    // An alpha of 1 already counts as visible.
    image.pixelAt(1, 2)[3] = 1;
    image.pixelAt(3, 1)[3] = 200;
    image.pixelAt(3, 1)[0] = 9;
    // The visible pixels are 1, 2 and 3, 1. Right and bottom lie one past the last pixel, which
    // gives 1, 1, 4, 3.
    Image::CRect r = image.alphaBounds();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 1);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 3);

    image.crop(r.left, r.top, r.right, r.bottom);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    // Cropping moves the origin to 1, 1, so the pixel from 3, 1 is now at 2, 0 and the one from 1,
    // 2 at 0, 1.
    EXPECT_EQ(image.pixelAt(2, 0)[3], 200);
    EXPECT_EQ(image.pixelAt(2, 0)[0], 9);
    EXPECT_EQ(image.pixelAt(0, 1)[3], 1);

    Image::CData sheet;
    sheet.setWidth(6);
    sheet.setHeight(4);
    sheet.fill(0);
    // Pasting adds 2, 1 to each position: 2, 0 goes to 4, 1 and 0, 1 goes to 2, 2.
    sheet.paste(image, 2, 1);
    EXPECT_EQ(sheet.pixelAt(4, 1)[3], 200);
    EXPECT_EQ(sheet.pixelAt(2, 2)[3], 1);
    EXPECT_EQ(sheet.alphaBounds().left, 2);

    // Three columns from x 4 would end at 7 in a sheet 6 wide. The crop below asks for 4 columns
    // of an image that has 3. Both are refused rather than clipped.
    EXPECT_THROW(sheet.paste(image, 4, 1), Image::CException);
    EXPECT_THROW(image.crop(0, 0, 4, 1), Image::CException);
}

// Files written by another program, decoded by an independent reader for comparison.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// Makes its input with ImageMagick, so the reader is also tested on files that the writer above
// did not produce.
class TargaFromOtherTool : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("convert -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick convert is not installed";
        m_folder = std::filesystem::temp_directory_path() / ("qax_targa_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        // TearDown also runs after a skip, when the folder name is still empty; with the error
        // code nothing is thrown then.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    std::string make(const std::string& name, const std::string& options) {
        std::string path = (m_folder / name).string();
        // Blue in the top left corner and green in the bottom right make a flipped or mirrored
        // picture visible, and the three alpha values test that channel.
        std::string command =
            "convert -size 5x3 xc:'rgba(255,0,0,0.5)' -fill 'rgba(0,0,255,1)' -draw 'point 0,0' "
            "-fill 'rgba(0,255,0,0.25)' -draw 'point 4,2' " +
            options + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    static Bytes readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        return Bytes(text.begin(), text.end());
    }
    std::filesystem::path m_folder;
};

TEST_F(TargaFromOtherTool, ReadsTheSamePixelsAsAnIndependentDecoder) {
    struct Case {
        const char* name;
        const char* options;
        bool mapped;
    };
    const Case cases[] = {
        {"rle_bottom.tga", "-compress RLE", false},
        {"rle_top.tga", "-compress RLE -orient TopLeft", false},
        {"map.tga", "-type Palette", true},
        {"map_rle.tga", "-type Palette -compress RLE", true},
        {"map_top.tga", "-type Palette -orient TopLeft", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make(c.name, c.options);
        Bytes file = readFile(path);
        ASSERT_GT(file.size(), 18u);
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels, so mapped files are expanded to colours too.
        // The buffer belongs to the library and is released with stbi_image_free below.
        unsigned char* reference =
            stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 4);
        ASSERT_TRUE(reference);
        Image::CTargaFile targa;
        auto image = loadBytes(file, targa);
        ASSERT_EQ(image->GetWidth(), w);
        ASSERT_EQ(image->GetHeight(), h);
        // Checks that the options really produced the intended kind of file, so that both readers
        // are covered.
        EXPECT_EQ(dynamic_cast<Image::CMapData*>(image.get()) != nullptr, c.mapped);
        // Differences are counted, so a wrong image gives one failure and not one per pixel.
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned char* ours = image->pixelAt(x, y);
                const unsigned char* theirs = reference + (y * w + x) * 4;
                // Ours is blue, green, red, alpha; the reference red, green, blue, alpha.
                if (ours[0] != theirs[2] || ours[1] != theirs[1] || ours[2] != theirs[0] ||
                    ours[3] != theirs[3])
                    ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        stbi_image_free(reference);
    }
}

// A header whose size is above 16384 on a side, or above what the rest of the file can encode, is
// refused before the pixel buffer is made (a 16-byte header once made the reader take 2 GiB).
TEST(TargaLoad, SizesTheDataCannotHoldAreRefusedFromTheHeader) {
    struct Case {
        std::uint8_t type;
        std::uint16_t width, height;
        std::size_t dataBytes;
        bool loads;
    };
    // Ten bytes of run-length data are two packets of 5 bytes and so at most 256 pixels: 128 x 2
    // just fits, while 129 x 2 needs 258. Plain indices for 100 x 100 need 10000 bytes, and 9999
    // is one short.
    const Case cases[] = {
        {10, 65535, 65535, 4, false}, // run-length: 5 bytes give at most 128 pixels
        {10, 20000, 1, 1000, false},  // above the limit on a side
        {10, 128, 2, 10, true},       // two run packets of 128 pixels
        {10, 129, 2, 10, false},      {1, 100, 100, 9999, false}, // colour-mapped raw: one byte per pixel
        {1, 100, 100, 10000, true},
    };
    for (const Case& c : cases) {
        Header h;
        h.type = c.type;
        h.width = c.width;
        h.height = c.height;
        if (c.type == 1) {
            h.mapType = 1;
            h.mapLength = 2;
            h.entrySize = 32;
            h.depth = 8;
        }
        Bytes b = headerBytes(h);
        // The two 32-bit palette entries come on top of dataBytes, so they must not be counted as
        // room for pixels.
        if (c.type == 1)
            append(b, Bytes(8, 0xFF));
        // Every fifth byte is 0xFF, a run of 128 pixels, followed by the four bytes of its colour.
        // For the mapped cases the same bytes are simply indices.
        for (std::size_t i = 0; i < c.dataBytes; ++i)
            b.push_back(i % 5 == 0 ? 0xFF : 0x01);
        auto s = streamOf(b);
        // The refusal quotes the name of the stream.
        s->SetName("big.tga");
        Image::CTargaFile file;
        std::string message = "<loaded>";
        try {
            file.load(*s);
        } catch (const Image::CException& e) {
            message = e.GetMessage();
        }
        if (c.loads) {
            EXPECT_EQ(message, "<loaded>") << c.width << "x" << c.height;
        } else {
            EXPECT_EQ(message,
                      "CTargaFile::load::Image of " + std::to_string(c.width) + "x" +
                          std::to_string(c.height) +
                          " pixels in big.tga is larger than 16384 on a side or than its data can hold.");
        }
    }
}
