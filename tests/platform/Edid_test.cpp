/*
 * Checks parseEdid against stored EDID base blocks and against copies altered byte by byte,
 * asserting which facts it reports and which it leaves empty. Each altered copy goes through
 * fixChecksum after its change, so the block still sums to zero and the parser must judge the
 * altered field itself rather than reject the whole block; only the bad-checksum case skips that
 * step. The size cases use setImageSize and setActivePixels, which pack the first detailed
 * timing's millimetre and pixel fields. EdidFaults runs each mutation and then its own check
 * against a block parsed with 2026 as the current year.
 */
#include "platform/Edid.h"

#include <QFile>

#include "support/ParamNames.h"
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Reads a block from the fixture folder. A file that cannot be opened yields an empty array, which
// makes the tests that parse it directly fail at their ASSERT_TRUE.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(CORVANE_FIXTURES "/drm/edid/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rewrites byte 127 so that all 128 bytes of the base block add up to 0 modulo 256, as EDID
// requires. It reads bytes 0 to 126 and writes 127, so the array must hold at least a whole block;
// anything past byte 127 is left as it is.
void fixChecksum(QByteArray &b)
{
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(b[i]));
    // Example: if bytes 0 to 126 sum to 0x30, byte 127 becomes 0xD0 and the total 0x100 wraps to
    // 0. A sum of 0 gives 256, which the cast turns into 0.
    b[127] = static_cast<char>(static_cast<uint8_t>(256 - sum));
}

} // namespace

TEST(EdidTest, DecodesAMonitorWithNameAndSerial)
{
    const auto e = parseEdid(fixture("hdmi-dell.bin"));
    ASSERT_TRUE(e);
    // vendorId is the three letters packed five bits each into bytes 8 and 9, and vendorCode keeps
    // those two bytes as one number: D=4, E=5, L=12 give (4<<10)|(5<<5)|12 = 0x10ac.
    EXPECT_EQ(e->vendorId, QStringLiteral("DEL"));
    EXPECT_EQ(e->vendorCode, 0x10ac);
    EXPECT_EQ(e->productCode, 0xa0c4);
    EXPECT_EQ(e->serial, 0x4c4f4e47u);
    // Byte 17 counts years from 1990. With an ordinary week in byte 16 it is a year of
    // manufacture, so modelYear stays empty.
    EXPECT_EQ(e->yearOfManufacture, 2019);
    EXPECT_FALSE(e->modelYear);
    EXPECT_EQ(e->widthCm, 60);
    EXPECT_EQ(e->heightCm, 34);
    // The centimetre and millimetre sizes agree within rounding (60 x 34 cm against 597 x 336 mm),
    // so both are kept.
    EXPECT_EQ(e->widthMm, 597);
    EXPECT_EQ(e->heightMm, 336);
    EXPECT_EQ(e->monitorName, QStringLiteral("DELL U2719D"));
    EXPECT_EQ(e->serialText, QStringLiteral("ABC1234"));
}

TEST(EdidTest, LaptopPanelHasNoMonitorName)
{
    const auto e = parseEdid(fixture("edp-boe.bin"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->vendorId, QStringLiteral("BOE"));
    EXPECT_EQ(e->serial, 0u);
    EXPECT_EQ(e->yearOfManufacture, 2021);
    EXPECT_EQ(e->widthMm, 309);
    EXPECT_EQ(e->heightMm, 174);
    EXPECT_FALSE(e->monitorName); // only vendor texts (0xFE), which are not a name
}

TEST(EdidTest, WeekFFGivesAModelYearNotAManufactureYear)
{
    QByteArray b = fixture("hdmi-dell.bin");
    // Byte 16 is the week of manufacture; 0xFF marks byte 17 as a model year instead.
    b[16] = static_cast<char>(0xff);
    // Without this the altered block would fail its checksum and parseEdid would return nothing,
    // hiding the field under test.
    fixChecksum(b);
    const auto e = parseEdid(b);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->yearOfManufacture);
    EXPECT_EQ(e->modelYear, 2019);
}

TEST(EdidTest, ZeroSizeMeansUnknown)
{
    QByteArray b = fixture("hdmi-dell.bin");
    b[22] = 0; // width only: an aspect ratio, not a size
    // Bytes 12 to 14 of the first detailed timing, which starts at byte 54, hold its millimetre
    // size. Clearing them leaves no size in either field.
    b[54 + 12] = b[54 + 13] = b[54 + 14] = 0;
    fixChecksum(b);
    const auto e = parseEdid(b);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->widthCm);
    EXPECT_FALSE(e->widthMm);
}

TEST(EdidTest, ExtensionBlocksAreIgnored)
{
    // The extension block's bytes are not made to sum to zero, yet the base block still parses.
    QByteArray b = fixture("hdmi-dell.bin") + QByteArray(128, '\x02');
    EXPECT_TRUE(parseEdid(b));
}

// make is a plain function pointer, so each case is a capture-free lambda that builds its bytes
// when the test runs.
struct BadEdid {
    const char *what;
    QByteArray (*make)();
};

class EdidRejects : public ::testing::TestWithParam<BadEdid> {};

// Only an empty result passes. The what text streamed after the assertion tells which case failed.
TEST_P(EdidRejects, Damaged)
{
    EXPECT_FALSE(parseEdid(GetParam().make())) << GetParam().what;
}

// Each instance is named from its what text through textName.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdidRejects,
    ::testing::Values(BadEdid{"empty", [] { return QByteArray(); }},
                      BadEdid{"cut short", [] { return fixture("hdmi-dell.bin").left(127); }},
                      BadEdid{"wrong header",
                              [] {
                                  QByteArray b = fixture("hdmi-dell.bin");
                                  // Bytes 0 to 7 are the fixed EDID header. fixChecksum runs
                                  // afterwards so that only the header is wrong.
                                  b[1] = 0;
                                  fixChecksum(b);
                                  return b;
                              }},
                      BadEdid{"bad checksum",
                              [] {
                                  QByteArray b = fixture("hdmi-dell.bin");
                                  // Flipping the low bit of byte 20 without calling fixChecksum
                                  // changes the sum by one, so only the checksum is wrong.
                                  b[20] = static_cast<char>(b[20] ^ 1);
                                  return b;
                              }}),
    [](const auto &i) { return corvane::test::textName(i.param.what); });

// Real EDIDs that a careless decoder turns into nonsense.
TEST(EdidTest, OldCrtPaddedWithOnesKeepsItsCentimetreSizeAndCleanName)
{
    // The second argument is the year taken as now: under 2026, the faults below show a 2027 year
    // still shown and a 2028 year hidden.
    const auto e = parseEdid(fixture("crt-edid10-padded.bin"), 2026);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->vendorId, QStringLiteral("ACR"));
    EXPECT_FALSE(e->widthMm) << *e->widthMm << " x " << *e->heightMm; // not 1 x 257 from the padding
    EXPECT_EQ(e->widthCm, 32);
    EXPECT_EQ(e->heightCm, 24);
    EXPECT_EQ(e->monitorName, QStringLiteral("Acer")); // never "AcerAL171"
    EXPECT_EQ(e->yearOfManufacture, 1998);
}

TEST(EdidTest, TelevisionWithItsAspectRatioAsCentimetresKeepsItsTimingSize)
{
    const auto e = parseEdid(fixture("hdmi-tv-ratio-cm.bin"), 2026);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->vendorId, QStringLiteral("SAM"));
    EXPECT_EQ(e->monitorName, QStringLiteral("SAMSUNG"));
    EXPECT_FALSE(e->widthCm); // 160 x 90 "cm": a 72" screen it is not
    EXPECT_EQ(e->widthMm, 885);
    EXPECT_EQ(e->heightMm, 498);
}

// A receiver's 160 x 90 cm with 1600 x 900 mm (72"), a 21.5" monitor's 16 x 9 cm with
// 160 x 90 mm (7"): nothing in either says how large the screen is.
TEST(EdidTest, PlaceholderSizeRepeatedByTheTimingIsUnknown)
{
    // Both fixtures are checked in one loop; the name streamed into each assertion tells which
    // file failed.
    for (const char *name : {"hdmi-receiver-placeholder.bin", "hdmi-monitor-ratio-cm.bin"}) {
        const auto e = parseEdid(fixture(name), 2026);
        ASSERT_TRUE(e) << name;
        EXPECT_FALSE(e->widthCm) << name;
        EXPECT_FALSE(e->widthMm) << name;
        EXPECT_TRUE(e->monitorName) << name; // the rest of the block is read as usual
    }
}

TEST(EdidTest, ChecksumValidJunkGivesNoFacts)
{
    const auto e = parseEdid(fixture("junk-checksum-valid.bin"), 2026);
    ASSERT_TRUE(e);
    // The dash is what parseEdid reports when the packed letters in bytes 8 and 9 do not all fall
    // between A and Z, as the vendor faults below also check.
    EXPECT_EQ(e->vendorId, QStringLiteral("—"));
    EXPECT_FALSE(e->widthMm); // a 600 kHz "timing" of 4095 x 4095 mm
    EXPECT_FALSE(e->widthCm);
    EXPECT_FALSE(e->yearOfManufacture); // week 77 of 2245
    EXPECT_FALSE(e->modelYear);
    EXPECT_FALSE(e->serialText); // starts with a control byte: nothing to show
}

// mutate alters a copy of the Dell fixture, or replaces it whole, and check asserts on the parsed
// result. Both are plain function pointers, so the cases hold no captured state.
struct EdidFault {
    const char *what;
    void (*mutate)(QByteArray &);
    void (*check)(const EdidInfo &);
};

// Lets gtest print a failing case by its description rather than as raw bytes of the struct.
void PrintTo(const EdidFault &f, std::ostream *os) { *os << f.what; }

class EdidFaults : public ::testing::TestWithParam<EdidFault> {};

// Every case starts from a fresh copy of the fixture, so no mutation carries over into the next
// case.
TEST_P(EdidFaults, ShowsOnlyWhatTheBytesSupport)
{
    QByteArray b = fixture("hdmi-dell.bin");
    GetParam().mutate(b);
    // Runs after each mutation, including those that replace the whole block, so a hand-edited
    // field never fails on its checksum alone.
    fixChecksum(b);
    const auto e = parseEdid(b, 2026);
    ASSERT_TRUE(e);
    // Absent values print as 0, so a failure shows exactly which of the four sizes parseEdid kept.
    SCOPED_TRACE(::testing::Message() << "shown: " << e->widthMm.value_or(0) << " x " << e->heightMm.value_or(0)
                                      << " mm, " << e->widthCm.value_or(0) << " x " << e->heightCm.value_or(0) << " cm");
    GetParam().check(*e);
}

// Packs a 12-bit width and height in millimetres into the first detailed timing. The low eight
// bits go in bytes 12 and 13, and the high four bits of width and height go in the upper and lower
// halves of byte 14, so each must lie in 0 to 4095.
void setImageSize(QByteArray &b, int w, int h)
{
    b[54 + 12] = static_cast<char>(w & 0xff);
    b[54 + 13] = static_cast<char>(h & 0xff);
    // Example: 1600 x 900 is 0x640 x 0x384, giving 0x40, 0x84 and 0x63.
    b[54 + 14] = static_cast<char>((w >> 8) << 4 | (h >> 8));
}

// Sets the first detailed timing's active pixel counts. Their high four bits share bytes 4 and 7
// with the blanking counts, so the lower halves of those bytes are kept and blanking does not
// change.
void setActivePixels(QByteArray &b, int w, int h)
{
    b[54 + 2] = static_cast<char>(w & 0xff);
    // Example: a width of 1024 (0x400) writes 0x00 to byte 2 and 4 to the upper half of byte 4.
    b[54 + 4] = static_cast<char>((w >> 8) << 4 | (b[54 + 4] & 0x0f));
    b[54 + 5] = static_cast<char>(h & 0xff);
    b[54 + 7] = static_cast<char>((h >> 8) << 4 | (b[54 + 7] & 0x0f));
}

// Bytes 21 and 22 are the width and height in centimetres. They are weighed against the timing's
// millimetres from setImageSize and against its pixel shape from setActivePixels. Unmutated, the
// Dell fixture gives 60 x 34 cm and a 597 x 336 mm timing.
INSTANTIATE_TEST_SUITE_P(
    Causes, EdidFaults,
    ::testing::Values(
        EdidFault{"mm far from cm yields to cm", [](QByteArray &b) { setImageSize(b, 160, 208); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_EQ(e.widthCm, 60); }},
        EdidFault{"mm within rounding of cm stays", [](QByteArray &b) { setImageSize(b, 604, 343); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 604); EXPECT_EQ(e.heightMm, 343); }},
        EdidFault{"mm under 50 without cm is dropped",
                  [](QByteArray &b) { b[21] = b[22] = 0; setImageSize(b, 16, 9); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Centimetre bytes that spell an aspect ratio: 16 x 9 cm reads as 7.2", 160 x 90 cm as 72".
        EdidFault{"cm ratio 16 by 9 yields to the timing", [](QByteArray &b) { b[21] = 16; b[22] = 9; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 597); EXPECT_EQ(e.heightMm, 336); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio 160 by 90 yields to the timing",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 90; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 597); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio against a timing not shaped like its pixels is no size",
                  [](QByteArray &b) { b[21] = 16; b[22] = 10; setImageSize(b, 597, 150); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio against a tiny timing is no size",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 90; setImageSize(b, 16, 9); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // The same ratio again in the timing's millimetres: both are placeholders.
        EdidFault{"cm ratio 16 by 10 repeated by the timing is no size",
                  [](QByteArray &b) { b[21] = 16; b[22] = 10; setImageSize(b, 160, 100); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio 160 by 100 repeated by the timing is no size",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 100; setImageSize(b, 1600, 1000); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio 4 by 3 repeated by the timing is no size",
                  [](QByteArray &b) { b[21] = 4; b[22] = 3; setImageSize(b, 40, 30); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio 160 by 90 written again as 160 by 90 mm is no size",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 90; setImageSize(b, 160, 90); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm ratio 16 by 9 written again as 1600 by 900 mm is no size",
                  [](QByteArray &b) { b[21] = 16; b[22] = 9; setImageSize(b, 1600, 900); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Millimetres that are the timing's pixel count: 2560 x 1440 mm, 1024 x 600 mm.
        EdidFault{"mm equal to the pixels without cm is no size",
                  [](QByteArray &b) { b[21] = b[22] = 0; setImageSize(b, 2560, 1440); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); }},
        EdidFault{"mm equal to the pixels beside a cm ratio is no size",
                  [](QByteArray &b) { b[21] = 16; b[22] = 9; setActivePixels(b, 1024, 600); setImageSize(b, 1024, 600); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Token centimetres beside a sound timing: 10 x 10 mm it is not.
        EdidFault{"cm 7 by 4 yields to the timing", [](QByteArray &b) { b[21] = 7; b[22] = 4; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 597); EXPECT_EQ(e.heightMm, 336); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm 2 by 1 beside a timing not shaped like its pixels is no size",
                  [](QByteArray &b) { b[21] = 2; b[22] = 1; setImageSize(b, 597, 150); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Placeholders the other field cannot vouch for: centimetres of 0 mean "not given", and in
        // EDID 1.4 one 0 byte makes the other an aspect ratio.
        EdidFault{"timing 1600 by 900 without cm is no size",
                  [](QByteArray &b) { b[21] = b[22] = 0; setImageSize(b, 1600, 900); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"timing 1600 by 900 beside an aspect byte is no size",
                  [](QByteArray &b) { b[21] = 79; b[22] = 0; setImageSize(b, 1600, 900); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"timing 160 by 90 without cm is no size",
                  [](QByteArray &b) { b[21] = b[22] = 0; setImageSize(b, 160, 90); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm 160 by 90 without a timing size is no size",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 90; setImageSize(b, 0, 0); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Two placeholders that disagree: neither is a size.
        EdidFault{"cm 160 by 100 beside a 1600 by 900 timing is no size",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 100; setImageSize(b, 1600, 900); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"cm 160 by 90 beside a 4 by 3 timing of 1200 by 900 is no size",
                  [](QByteArray &b) {
                      // A 1200 x 900 mm timing has the 4:3 shape of 1024 x 768 pixels, while 160 x
                      // 90 cm is 16:9, so the two placeholders disagree.
                      b[21] = static_cast<char>(160); b[22] = 90;
                      setActivePixels(b, 1024, 768); setImageSize(b, 1200, 900);
                  },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        // Centimetres that are the pixel count over ten, or a portrait size beside a landscape
        // timing, lose to a timing measured like its pixels (a 31.5" 720p TV, a 19.5" monitor).
        EdidFault{"cm a tenth of the pixels yields to the timing",
                  [](QByteArray &b) {
                      // With 1280 x 720 pixels the centimetre bytes become 128 x 72, a tenth of
                      // the pixel counts.
                      const int w = 1280, h = 720;
                      setActivePixels(b, w, h);
                      b[21] = static_cast<char>(w / 10); b[22] = static_cast<char>(h / 10);
                      // The real timing matches its pixels: 698/392 and 1280/720 both come to
                      // about 1.78.
                      setImageSize(b, 698, 392);
                  },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 698); EXPECT_EQ(e.heightMm, 392); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"portrait cm beside a landscape timing yields to the timing",
                  [](QByteArray &b) { b[21] = static_cast<char>(174); b[22] = static_cast<char>(240); setImageSize(b, 430, 240); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 430); EXPECT_EQ(e.heightMm, 240); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"a 72 inch screen measured in its timing stays",
                  [](QByteArray &b) { b[21] = static_cast<char>(160); b[22] = 90; setImageSize(b, 1594, 897); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 1594); EXPECT_EQ(e.widthCm, 160); }},
        EdidFault{"real size shaped like a ratio agreeing with the timing stays",
                  [](QByteArray &b) { b[21] = 48; b[22] = 27; setImageSize(b, 477, 268); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 477); EXPECT_EQ(e.widthCm, 48); }},
        // Base blocks of real displays, from the linuxhw/EDID collection (CC BY 4.0): SNY0408,
        // PIO0039, RTK2555, SAM0027, KNK1540 and ASM1562 there.
        EdidFault{"real 55 inch TV keeps its cm beside a 640 by 480 timing", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff004dd9080401010101021a0103807a44780a8a9da455529f250e474a20000001010101010101010101010101010101d60980a020e02d1008602200128e21080818000000fe000a202020202020202020202020000000fc003535503630350a202020202020000000fd00184b0f873c000a202020202020019c"); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthCm, 122); EXPECT_EQ(e.heightCm, 68); EXPECT_FALSE(e.widthMm); }},
        EdidFault{"real plasma with wide pixels keeps its cm", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff00412f390001010101320e0103806e3e786a0b32a0563bb329134849bfee80315945596159714081408180904001016419004041002630188836003b6c320000180e1f008051001e30408037004e6c4200001c000000fd00373d18410c000a202020202020000000fc005044502d35304d5845310a202000d8"); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthCm, 110); EXPECT_EQ(e.heightCm, 62); EXPECT_FALSE(e.widthMm); }},
        EdidFault{"real 3.5 inch panel keeps the size both fields give", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff004a8b5525010101010822010380070578ea1ec5ae4f34b1260e505401080059c0d1c05900454061400101010101013413c0103180192028603a0049310000001c023a801871382d40582c350049310000001e000000fc0048444d490a2020202020202020000000fd00383e0f781c000a2020202020200125"); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 73); EXPECT_EQ(e.heightMm, 49); EXPECT_EQ(e.widthCm, 7); }},
        EdidFault{"real monitor keeps its cm beside a junk interlaced timing", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff004c2d270037315141070c01038020186b2a1269a5524999240e484cfffe803159455958053ffdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfdfd019f"); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthCm, 32); EXPECT_EQ(e.heightCm, 24); EXPECT_FALSE(e.widthMm); }},
        EdidFault{"real 15.4 inch panel keeps its cm beside a small timing", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff002dcb401501000000281b0103081e1a782e3d85a6564a9a2412505421080081c081008100810061404540010101019e20009051201f302a803600965e0000001e0e1f008051001e3040803700965e0000001e641900404100263018883600965e0000001e000000fc004c503135340a20202020202020004b"); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthCm, 30); EXPECT_EQ(e.heightCm, 26); EXPECT_FALSE(e.widthMm); }},
        EdidFault{"real portrait cm beside a landscape picture and a misshapen timing is no size", [](QByteArray &b) { b = QByteArray::fromHex("00ffffffffffff00066d62150000000012210104b51e2d783fee91a3544c99260f5054230800d1c0a9c00101950090408180814081c040d000a0f0703e80302035004adc1000001a000000fc0054482d3135360a202020202020000000100000000000000000000000000000000000fd00304b919146010a20202020202001e0"); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthCm); EXPECT_FALSE(e.widthMm); }},
        EdidFault{"timing larger than any screen without cm is no size", [](QByteArray &b) { b[21] = b[22] = 0; setImageSize(b, 4000, 2250); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); EXPECT_FALSE(e.widthCm); }},
        EdidFault{"interlaced timing without cm is shaped like its whole picture",
                  [](QByteArray &b) { b[21] = b[22] = 0; setActivePixels(b, 1920, 540); b[54 + 17] = static_cast<char>(b[54 + 17] | 0x80); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.widthMm, 597); EXPECT_EQ(e.heightMm, 336); }},
        EdidFault{"timing below 10 MHz is no timing",
                  [](QByteArray &b) { b[54] = 60; b[55] = 0; },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); }},
        EdidFault{"timing without active pixels is no timing",
                  [](QByteArray &b) { b[56] = 0; b[58] = static_cast<char>(b[58] & 0x0f); },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.widthMm); }},
        EdidFault{"next year is still shown", [](QByteArray &b) { b[17] = 2027 - 1990; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.yearOfManufacture, 2027); }},
        EdidFault{"two years ahead is hidden", [](QByteArray &b) { b[17] = 2028 - 1990; },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.yearOfManufacture); EXPECT_FALSE(e.modelYear); }},
        EdidFault{"model year ahead is hidden", [](QByteArray &b) { b[16] = static_cast<char>(0xff); b[17] = 2030 - 1990; },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.modelYear); }},
        EdidFault{"week 54 is a week", [](QByteArray &b) { b[16] = 54; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.yearOfManufacture, 2019); }},
        EdidFault{"week 55 hides the year", [](QByteArray &b) { b[16] = 55; },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.yearOfManufacture); EXPECT_FALSE(e.modelYear); }},
        EdidFault{"vendor letter zero", [](QByteArray &b) { b[8] = 0; b[9] = 0x21; },
                  [](const EdidInfo &e) { EXPECT_EQ(e.vendorId, QStringLiteral("—")); }},
        EdidFault{"vendor letter past Z", [](QByteArray &b) { b[9] = static_cast<char>((b[9] & 0xe0) | 27); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.vendorId, QStringLiteral("—")); }},
        EdidFault{"name ends at a high byte",
                  [](QByteArray &b) { b[72 + 5 + 4] = static_cast<char>(0xa0); },
                  [](const EdidInfo &e) { EXPECT_EQ(e.monitorName, QStringLiteral("DELL")); }},
        EdidFault{"serial starting with a control byte is none",
                  [](QByteArray &b) { b[90 + 5] = '\r'; },
                  [](const EdidInfo &e) { EXPECT_FALSE(e.serialText); }}),
    [](const auto &i) { return corvane::test::textName(i.param.what); });
