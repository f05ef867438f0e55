/*
 * Checks two ways of treating text that is not well formed: toJniForm always gives a result and
 * puts a replacement in place of each bad byte, while standardFromModified and
 * modifiedFromStandard give nullopt for the whole text. Most tests walk a table of byte strings
 * and print the case's name or bytes on failure. The constants below pair each supplementary
 * character's four-byte form with its surrogate halves, so one pair serves as input in one
 * direction and as expected output in the other.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// U+FFFD in UTF-8; the tables expect one for each bad byte, so a three-byte fragment gives three.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kEmoji = "\xF0\x9F\x98\x80";                // U+1F600, standard UTF-8 and ART's form
// 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give D83D (ED A0 BD), its lower ten 0x200
// give DE00 (ED B8 80).
const std::string kEmojiHalves = "\xED\xA0\xBD\xED\xB8\x80";  // the same as two surrogate halves
const std::string kExtB = "\xF0\xA0\x80\x80";                 // U+20000, CJK Extension B
const std::string kExtBHalves = "\xED\xA1\x80\xED\xB0\x80";

TEST(ToJniFormTest, KeepsTheInnerFormTurnsFourByteFormsIntoHalvesAndReplacesEachBadByte) {
  // Literals such as "a\x80" "b" are split because a hex escape takes in every hex digit that
  // follows. The NUL case passes its length, as the string would otherwise end before the NUL it
  // is meant to hold.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ASCII", "abc", "abc"},
      {"two-byte form", "\xC3\xA9", "\xC3\xA9"},
      {"encoded U+0000", "\xC0\x80", "\xC0\x80"},
      {"three-byte form", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"surrogate halves", kEmojiHalves, kEmojiHalves},
      {"lone high half", "a\xED\xA0\xBD", "a\xED\xA0\xBD"},
      {"lone low half", "\xED\xB8\x80z", "\xED\xB8\x80z"},
      {"four-byte form", "id" + kEmoji, "id" + kEmojiHalves},
      {"CJK Extension B", kExtB + kEmoji, kExtBHalves + kEmojiHalves},
      {"lowest supplementary", "\xF0\x90\x80\x80", "\xED\xA0\x80\xED\xB0\x80"},
      {"highest supplementary", "\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
      {"ends at NUL", std::string("ab\0cd", 5), "ab"},
      {"stray continuation", "a\x80" "b", "a" + kReplacement + "b"},
      {"truncated four-byte form", "\xF0\x9F\x98", kReplacement + kReplacement + kReplacement},
      {"four-byte form above U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", kReplacement + kReplacement + kReplacement + kReplacement},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", std::string() + kReplacement + kReplacement + kReplacement +
                                                     kReplacement + kReplacement},
      {"truncated at end", "a\xE4\xB8", "a" + kReplacement + kReplacement},
      {"overlong two-byte", "\xC1\xBF", kReplacement + kReplacement},
      {"overlong three-byte", "\xE0\x80\x80", kReplacement + kReplacement + kReplacement},
      {"lead byte before ASCII", "\xC3" "A", kReplacement + "A"},
      {"Latin-1 byte", "caf\xE9", "caf" + kReplacement},
  };
  for (const auto& c : cases) EXPECT_EQ(vemo::utf8::toJniForm(c.in).view(), c.out) << c.name;
}

// What ART's strictest CheckJNI (Android 5 to 7) accepts from NewStringUTF: lead bytes
// 00-7F, C0-DF with one continuation byte, E0-EF with two; never 80-BF or F0-FF as a lead.
bool acceptedByStrictCheckJni(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    // 3 is no count here but marks a refused lead: a stray continuation byte, or F0 and above.
    const size_t more = lead < 0x80 ? 0 : (lead >= 0xC0 && lead <= 0xDF) ? 1 : (lead >= 0xE0 && lead <= 0xEF) ? 2 : 3;
    if (more == 3) return false;
    for (size_t k = 0; k < more; ++k, ++i) {
      // The bounds test comes first, so a text cut short, such as E4 B8, is refused without
      // reading past its end. Overlong forms and lone halves pass, since only the bit pattern is
      // checked.
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

TEST(ToJniFormTest, EveryByteValueGivesTextThatTheStrictestCheckJniAccepts) {
  // Starts at 1 because toJniForm ends its text at a NUL.
  for (unsigned first = 1; first < 0x100; ++first) {
    // The tails leave a lead bare, give it too few or too many continuation bytes, or complete it:
    // F0 with 9F 98 80 is kEmoji.
    for (const std::string tail : {"", "\x80", "\x9F\x98\x80", "A", "\xBF\xBF"}) {
      const std::string in = std::string(1, static_cast<char>(first)) + tail;
      EXPECT_TRUE(acceptedByStrictCheckJni(vemo::utf8::toJniForm(in).view())) << ::testing::PrintToString(in);
    }
  }
}

TEST(ToJniFormTest, HasFourByteLeadSeesOnlyBytesF0AndAbove) {
  // EF is the highest lead of a three-byte form, so this is the near side of the boundary.
  EXPECT_FALSE(vemo::utf8::hasFourByteLead(kEmojiHalves + "\xEF\xBF\xBF" "abc"));
  EXPECT_TRUE(vemo::utf8::hasFourByteLead("a" + kEmoji));
  EXPECT_TRUE(vemo::utf8::hasFourByteLead("\xFF"));
}

// Paths travel from Java to the file system and back: what each form can say.
TEST(StandardUtf8Test, ConvertsModifiedUtf8BothWaysOrRefuses) {
  const std::string highestHalves = "\xED\xAF\xBF\xED\xBF\xBF";  // U+10FFFF
  const std::string lowestHalves = "\xED\xA0\x80\xED\xB0\x80";   // U+10000
  const struct {
    const char* name;
    std::string modified;
    // nullopt where the text must be refused. Encoded U+0000 is among these, as a file system path
    // cannot hold a NUL.
    std::optional<std::string> standard;
  } cases[] = {
      {"empty", "", ""},
      {"ASCII path", "/data/app_.dex", "/data/app_.dex"},
      {"two- and three-byte forms", "/caf\xC3\xA9/\xE4\xB8\xAD", "/caf\xC3\xA9/\xE4\xB8\xAD"},
      {"highest BMP character", "\xEF\xBF\xBF", "\xEF\xBF\xBF"},
      {"supplementary character", "/a" + kEmojiHalves + "b", "/a" + kEmoji + "b"},
      {"CJK Extension B", kExtBHalves, kExtB},
      {"lowest supplementary", lowestHalves, "\xF0\x90\x80\x80"},
      {"highest supplementary", highestHalves, "\xF4\x8F\xBF\xBF"},
      {"two in a row", kEmojiHalves + kEmojiHalves, kEmoji + kEmoji},
      {"encoded U+0000", "a\xC0\x80" "b", std::nullopt},
      {"NUL byte", std::string("a\0b", 3), std::nullopt},
      {"high half alone", "a\xED\xA0\xBD" "b", std::nullopt},
      {"high half at the end", "a\xED\xA0\xBD", std::nullopt},
      {"low half alone", "a\xED\xB8\x80", std::nullopt},
      {"halves swapped", "\xED\xB8\x80\xED\xA0\xBD", std::nullopt},
      {"two high halves", "\xED\xA0\xBD\xED\xA0\xBD", std::nullopt},
      {"stray continuation", "a\x80", std::nullopt},
      {"truncated", "a\xE4\xB8", std::nullopt},
      {"overlong", "\xC1\xBF", std::nullopt},
      {"Latin-1 byte", "caf\xE9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vemo::utf8::standardFromModified(c.modified), c.standard) << c.name;
    // Only accepted cases have a way back, and it must give the very same bytes.
    if (c.standard) {
      EXPECT_EQ(vemo::utf8::modifiedFromStandard(*c.standard), c.modified) << c.name;
      EXPECT_TRUE(vemo::utf8::isStandard(*c.standard)) << c.name;
    }
  }
}

TEST(StandardUtf8Test, TakesArtsFourByteFormAsItIs) {
  // Kept out of the table above because it does not round-trip: both spellings become the
  // four-byte form, which goes back as halves.
  EXPECT_EQ(vemo::utf8::standardFromModified("/a" + kEmoji + kEmojiHalves), "/a" + kEmoji + kEmoji);
}

TEST(StandardUtf8Test, ModifiedFromStandardEncodesNulAndRefusesWhatIsNotUtf8) {
  EXPECT_EQ(vemo::utf8::modifiedFromStandard(std::string("a\0b", 3)), "a\xC0\x80" "b");
  // In order: a lone half, an overlong NUL, a value above U+10FFFF, an overlong U+FFFF, a lead
  // that is too high, a truncated form, a Latin-1 byte and FF.
  for (const std::string bad : {"\xED\xA0\xBD", "\xC0\x80", "\xF4\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF5\x80\x80\x80",
                                "\xF0\x9F\x98", "caf\xE9", "\xFF"}) {
    EXPECT_EQ(vemo::utf8::modifiedFromStandard(bad), std::nullopt) << ::testing::PrintToString(bad);
    EXPECT_FALSE(vemo::utf8::isStandard(bad)) << ::testing::PrintToString(bad);
  }
}

}  // namespace
