// SPDX-License-Identifier: MIT
// The key decoder: terminal bytes in, DOS key codes out.
#include "terminal/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/locale.hpp"

namespace psri {
namespace {

std::vector<int> decode(const std::string& bytes, bool timeout_after = true) {
  KeyDecoder d;
  d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (timeout_after && d.pending()) d.timeout();
  std::vector<int> codes;
  while (d.available()) codes.push_back(d.next());
  return codes;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, Decodes) {
  EXPECT_EQ(decode(GetParam().bytes), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTest,
    ::testing::Values(
        KeyCase{"up_csi", "\x1b[A", {0, 72}}, KeyCase{"down_csi", "\x1b[B", {0, 80}},
        KeyCase{"right_csi", "\x1b[C", {0, 77}}, KeyCase{"left_csi", "\x1b[D", {0, 75}},
        KeyCase{"up_ss3", "\x1bOA", {0, 72}}, KeyCase{"down_ss3", "\x1bOB", {0, 80}},
        KeyCase{"home_ss3", "\x1bOH", {0, 71}}, KeyCase{"end_ss3", "\x1bOF", {0, 79}},
        KeyCase{"home_csi_h", "\x1b[H", {0, 71}}, KeyCase{"home_tilde", "\x1b[1~", {0, 71}},
        KeyCase{"home_rxvt", "\x1b[7~", {0, 71}}, KeyCase{"end_tilde", "\x1b[4~", {0, 79}},
        KeyCase{"end_rxvt", "\x1b[8~", {0, 79}}, KeyCase{"ins", "\x1b[2~", {0, 82}},
        KeyCase{"del", "\x1b[3~", {0, 83}}, KeyCase{"pgup", "\x1b[5~", {0, 73}},
        KeyCase{"pgdn", "\x1b[6~", {0, 81}}, KeyCase{"f1_ss3", "\x1bOP", {0, 59}},
        KeyCase{"f4_ss3", "\x1bOS", {0, 62}}, KeyCase{"f1_linux", "\x1b[[A", {0, 59}},
        KeyCase{"f5_tilde", "\x1b[15~", {0, 63}}, KeyCase{"f6_tilde", "\x1b[17~", {0, 64}},
        KeyCase{"f10_tilde", "\x1b[21~", {0, 68}},
        KeyCase{"ctrl_up_its_own", "\x1b[1;5A", {0, 141}},
        KeyCase{"shift_pgdn_is_pgdn", "\x1b[6;2~", {0, 81}}, KeyCase{"esc_alone", "\x1b", {27}},
        KeyCase{"alt_esc_alacritty", "\x1b\x1b", {0, 1}},
        // urxvt and PuTTY send Alt as an ESC before the key's own sequence.
        KeyCase{"alt_down_urxvt", "\x1b\x1b[B", {0, 160}},
        KeyCase{"alt_pgdn_urxvt", "\x1b\x1b[6~", {0, 161}},
        KeyCase{"alt_f1_urxvt", "\x1b\x1b[11~", {0, 104}},
        KeyCase{"ctrl_alt_down_urxvt", "\x1b\x1bOb", {0, 145}},
        KeyCase{"esc_then_alt_a",
                "\x1b\x1b"
                "a",
                {27, 0, 30}},
        KeyCase{"esc_then_alt_esc", "\x1b\x1b\x1b", {27, 0, 1}},
        KeyCase{"alt_letter_no_esc", "\x1bx", {0, 45}}, KeyCase{"enter", "\r", {13}},
        KeyCase{"tab", "\t", {9}}, KeyCase{"backspace_del", "\x7f", {8}},
        KeyCase{"backspace_bs", "\x08", {8}}, KeyCase{"ctrl_a_and_ctrl_z", "\x01\x1a", {1, 26}},
        KeyCase{"ctrl_c_is_a_code", "\x03", {3}},
        KeyCase{"letters", "HPQIhpqi", {'H', 'P', 'Q', 'I', 'h', 'p', 'q', 'i'}},
        KeyCase{"utf8_in_cp437", "\xc3\xa9\xc2\xbd", {130, 171}},  // é ½
        KeyCase{"utf8_box_drawing", "\xe2\x94\x80", {196}},        // ─
        KeyCase{"utf8_missing_from_cp437",
                "\xe2\x82\xac"
                "a",
                {0, 0, 'a'}},                                          // €: a key with no code
        KeyCase{"utf8_glyph_among_controls", "\xe2\x86\x90", {0, 0}},  // ←, 27's glyph
        KeyCase{"alt_utf8", "\x1b\xc3\xa9", {0, 0}}, KeyCase{"alt_enter", "\x1b\r", {0, 28}},
        KeyCase{"alt_tab", "\x1b\t", {0, 165}}, KeyCase{"ctrl_alt_letter", "\x1b\x01", {0, 30}},
        KeyCase{"protocol_esc", "\x1b[27u", {27}},
        KeyCase{"protocol_shift_esc", "\x1b[27;2u", {27}},
        KeyCase{"protocol_ctrl_esc", "\x1b[27;5u", {27}},
        // Sub-fields: the event type after the modifiers, alternate keys
        // after the code; a release is no key.
        KeyCase{"protocol_ctrl_c_press", "\x1b[99;5:1u", {3}},
        KeyCase{"protocol_alternates", "\x1b[97:65;2u", {'A'}},
        KeyCase{"protocol_release", "\x1b[97;1:3u", {}},
        // The number pad under the protocol: NumLock off the grey keys,
        // on the digits; its operators their characters.
        KeyCase{"protocol_kp_down", "\x1b[57420u", {0, 80}},
        KeyCase{"protocol_kp_2_numlock_off", "\x1b[57401u", {0, 80}},
        KeyCase{"protocol_kp_2_numlock_on", "\x1b[57401;129u", {'2'}},
        KeyCase{"protocol_kp_9_numlock_off", "\x1b[57408u", {0, 73}},
        KeyCase{"protocol_kp_decimal_off", "\x1b[57409u", {0, 83}},
        KeyCase{"protocol_kp_plus", "\x1b[57413u", {'+'}},
        KeyCase{"protocol_kp_pgdn", "\x1b[57422u", {0, 81}},
        // The pad in application mode, left on by an earlier program.
        KeyCase{"app_keypad_2", "\x1bOr", {'2'}}, KeyCase{"app_keypad_enter", "\x1bOM", {'\r'}},
        KeyCase{"app_keypad_minus", "\x1bOm", {'-'}},
        KeyCase{"protocol_ctrl_alt_esc", "\x1b[27;7u", {27}},
        KeyCase{"protocol_alt_esc", "\x1b[27;3u", {0, 1}},
        KeyCase{"protocol_alt_letter", "\x1b[113;3u", {0, 16}},
        KeyCase{"protocol_ctrl_c", "\x1b[99;5u", {3}},
        KeyCase{"protocol_answer_is_no_key", "\x1b[?0uq", {'q'}},
        KeyCase{"modify_other_keys", "\x1b[27;5;99~", {3}},
        KeyCase{"utf8_broken",
                "\xc3"
                "a",
                {'a'}},
        KeyCase{"unknown_csi_swallowed", "\x1b[99~x", {'x'}},
        KeyCase{"mouse_like_csi_swallowed", "\x1b[<0;10;5Mx", {'x'}},
        KeyCase{"focus_swallowed", "\x1b[Iy", {'y'}},
        KeyCase{"unknown_ss3_swallowed", "\x1bOzq", {'q'}},
        KeyCase{"partial_sequence_dropped", "\x1b[1;", {}},
        KeyCase{"overlong_sequence_swallowed", "\x1b[" + std::string(100, '1') + "~k", {'k'}},
        KeyCase{"rxvt_shift_pgup", "\x1b[5$", {0, 73}},
        KeyCase{"rxvt_ctrl_pgdn", "\x1b[6^", {0, 118}}, KeyCase{"rxvt_shift_up", "\x1b[a", {0, 72}},
        KeyCase{"rxvt_ctrl_down", "\x1bOb", {0, 145}},
        KeyCase{"linux_console_f5", "\x1b[[E", {0, 63}},
        KeyCase{"keys_in_a_row", "\x1b[B\x1b[Bj\x1b[6~", {0, 80, 0, 80, 'j', 0, 81}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, LoneEscWaitsForTimeout) {
  KeyDecoder d;
  const std::uint8_t esc = 27;
  d.feed(&esc, 1);
  EXPECT_FALSE(d.available());
  EXPECT_TRUE(d.pending());
  d.timeout();
  ASSERT_TRUE(d.available());
  EXPECT_EQ(d.next(), 27);
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, SequenceSplitAcrossReads) {
  KeyDecoder d;
  const std::string parts[] = {"\x1b", "[", "6", "~"};
  for (const std::string& p : parts) {
    EXPECT_FALSE(d.available());
    d.feed(reinterpret_cast<const std::uint8_t*>(p.data()), p.size());
  }
  ASSERT_TRUE(d.available());
  EXPECT_EQ(d.next(), 0);
  EXPECT_EQ(d.next(), 81);
}

TEST(KeyDecoder, ProtocolAnswerIsNoticed) {
  KeyDecoder d;
  EXPECT_FALSE(d.protocolanswered());
  const std::string answer = "\x1b[?0u";
  d.feed(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size());
  EXPECT_TRUE(d.protocolanswered());
  EXPECT_FALSE(d.available());
}

TEST(KeyDecoder, TerminfoSequencesAreKnown) {
  KeyDecoder d;
  d.addsequence("\x1b[G", 76);  // a centre key some terminals send
  const std::string bytes = "\x1b[G";
  d.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(d.available());
  EXPECT_EQ(d.next(), 0);
  EXPECT_EQ(d.next(), 76);
}

}  // namespace
}  // namespace psri

namespace psri {
namespace {

// The locale's name tells whether UTF-8 is sent: LC_ALL over LC_CTYPE over
// LANG, the codeset in any spelling.
TEST(Locale, Utf8ByName) {
  const struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {"C.UTF-8", nullptr, nullptr, true}, {nullptr, nullptr, "en_US.utf8", true},
      {"", "de_DE.UTF-8@euro", "C", true}, {"C", "en_US.UTF-8", "en_US.UTF-8", false},
      {"POSIX", nullptr, nullptr, false},  {nullptr, nullptr, "en_US.ISO-8859-1", false},
      {nullptr, nullptr, "en_US", false},  {nullptr, nullptr, nullptr, false},
      {"C.utf-8", nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8locale(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace psri

namespace psri {
namespace {

// ESCDELAY as curses reads it, within the bounds that keep Esc quick and
// a split cursor key whole.
TEST(KeyDecoder, EscapeWaitFromEscDelay) {
  const struct {
    const char* value;
    int ms;
  } kCases[] = {
      {nullptr, kEscapeWaitMs},
      {"", kEscapeWaitMs},
      {"abc", kEscapeWaitMs},
      {"75x", kEscapeWaitMs},
      {"75", 75},
      {"10", 10},
      {"9", kEscapeWaitLeast},
      {"0", kEscapeWaitLeast},
      {"-5", kEscapeWaitLeast},
      {"1000", 1000},
      {"1001", kEscapeWaitMost},
      {"99999999999999999999", kEscapeWaitMost},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(escapewait(c.value), c.ms) << (c.value ? c.value : "unset");
}

}  // namespace
}  // namespace psri
