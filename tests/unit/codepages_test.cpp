// SPDX-License-Identifier: MIT
// The code pages: each table against glibc's iconv, every letter through
// pack and unpack, and the guess on texts in the languages they served.
#include "platform/codepages.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8.hpp"
#include "render/psf.hpp"
#include "reviewfile/check.hpp"
#include "reviewfile/codepageguess.hpp"
#include "reviewfile/newsource.hpp"
#include "reviewfile/reviewfile.hpp"
#include "reviewfile/reviewsource.hpp"
#include "terminal/glyphs.hpp"

namespace psri::tool {
namespace {

// What iconv makes of one byte in the code page: its character, or 0
// where the code page leaves the byte unassigned.
char32_t iconvbyte(const char* name, std::uint8_t byte) {
  iconv_t cd = ::iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFFFFFF;
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* from = in;
  char* to = out;
  std::size_t inleft = 1, outleft = sizeof out;
  const std::size_t done = ::iconv(cd, &from, &inleft, &to, &outleft);
  ::iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || outleft != 4) return 0;
  return static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
         static_cast<unsigned char>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
}

TEST(CodePages, EachTableIsIconvsByteForByte) {
  int held = 0;
  for (const codepage::CodePage& page : codepage::all()) {
    if (!page.iconv) continue;
    ASSERT_NE(iconvbyte(page.iconv, 0x80), 0xFFFFFFFF) << "iconv lacks " << page.iconv;
    for (int b = 0x80; b < 0x100; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      const char32_t want = iconvbyte(page.iconv, byte);
      // A byte iconv leaves unassigned keeps code page 437's glyph.
      const char32_t expected = want ? want : codepage::glyph(codepage::standard(), byte);
      EXPECT_EQ(codepage::glyph(page, byte), expected) << page.key << " byte " << b;
    }
    ++held;
  }
  EXPECT_EQ(held, 11);
}

// Every character of a code page's upper half, packed in it, is its byte,
// and unpacked is the same source again: the source names its code page.
TEST(CodePages, EveryLetterPacksToItsByteAndBack) {
  for (const codepage::CodePage& page : codepage::all()) {
    std::string letters[2];
    for (int b = 0x80; b < 0x100; ++b) {
      char u[4];
      letters[(b - 0x80) / 64].append(
          u, utf8::encode(codepage::glyph(page, static_cast<std::uint8_t>(b)), u));
    }
    const std::string source = newsource("Game", page);
    const std::string text = letters[0] + "\n" + letters[1] + "\n";
    const std::string whole = source.substr(0, source.find("\n\n") + 2) + text;
    std::string file;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(pack(whole, {}, file, diagnostics))
        << page.key << ": " << (diagnostics.empty() ? "" : diagnostics[0].message);
    std::string bytes;
    for (int b = 0x80; b < 0x100; ++b) {
      bytes += static_cast<char>(b);
      if (b == 0xBF || b == 0xFF) bytes += "\r\n";
    }
    EXPECT_EQ(file.substr(file.size() - bytes.size()), bytes) << page.key;
    std::vector<std::string> notes;
    const std::string back = unpack(file, notes, page);
    EXPECT_EQ(back.substr(back.find("\n\n") + 2), text) << page.key;
    EXPECT_EQ(back.find("codepage:") == 0, &page != &codepage::standard()) << page.key;
    // And the ASCII stand-ins of a terminal without UTF-8 are letters and
    // signs, never a byte of the file.
    for (const Glyph& g : asciiglyphs(false, page)) {
      EXPECT_TRUE(g.length == 1 && g.bytes[0] >= 0x20 && g.bytes[0] < 0x7F) << page.key;
    }
  }
}

TEST(CodePages, PackNamesWhatLacksALetterAndWhoHasIt) {
  const std::string source = newsource("Game");
  const std::string whole = source.substr(0, source.find("\n\n") + 2) + "Přehrávač\n";
  std::string file;
  std::vector<Diagnostic> diagnostics;
  EXPECT_FALSE(pack(whole, {}, file, diagnostics));
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics[0].message,
            "'ř' (U+0159) is not in code page 437; code pages 852 and 895 have it; --translit "
            "writes 'r' for it");
  diagnostics.clear();
  PackOptions translit;
  translit.translit = true;
  EXPECT_TRUE(pack(whole, translit, file, diagnostics));
  EXPECT_EQ(file.substr(file.size() - 11), "Prehr\xA0vac\r\n");
}

// Texts of a few hundred bytes, written for this test, each in a code page
// of its language's; the guess must name both.
struct Sample {
  const char* page;
  const char* language;
  const char* text;
};
const Sample kSamples[] = {
    {"437", "English",
     "This game really surprised me. The graphics are colourful and smooth, the music follows "
     "every level nicely and the sound effects are clear. The controls are precise, though the "
     "jumps sometimes ask for patience. The story of a brave knight looking for a lost key is "
     "not complicated, but it is fun from the start to the end."},
    {"437", "German",
     "Dieses Spiel hat mich wirklich überrascht. Die Grafik ist bunt und flüssig, die Musik "
     "begleitet jedes Level angenehm und die Geräusche sind deutlich. Die Steuerung ist genau, "
     "nur die Sprünge verlangen manchmal Geduld. Die Geschichte vom tapferen Ritter, der einen "
     "verlorenen Schlüssel sucht, ist nicht kompliziert, aber sie macht Spaß."},
    {"437", "French",
     "Ce jeu m'a vraiment surpris. Les graphismes sont colorés et fluides, la musique accompagne "
     "agréablement chaque niveau et les bruitages sont nets. Les commandes sont précises, seuls "
     "les sauts demandent parfois de la patience. L'histoire du chevalier courageux qui cherche "
     "une clé perdue n'est pas compliquée, mais elle amuse du début à la fin."},
    {"865", "Danish",
     "Dette spil overraskede mig virkelig. Grafikken er farverig og glidende, musikken følger "
     "hver bane på en behagelig måde, og lydeffekterne er tydelige. Styringen er præcis, kun "
     "springene kræver af og til tålmodighed. Historien om den modige ridder, der leder efter en "
     "tabt nøgle, er ikke indviklet, men den morer fra start til slut."},
    {"860", "Portuguese",
     "Este jogo surpreendeu-me de verdade. Os gráficos são coloridos e suaves, a música "
     "acompanha cada nível com agrado e os efeitos sonoros são nítidos. Os comandos são "
     "precisos, só os saltos pedem às vezes paciência. A história do cavaleiro corajoso que "
     "procura uma chave perdida não é complicada, mas diverte do início ao fim."},
    {"852", "Czech",
     "Tato hra mě opravdu překvapila. Grafika je barevná a plynulá, hudba příjemně doprovází "
     "každou úroveň a zvukové efekty jsou výrazné. Ovládání je přesné, jen skoky občas "
     "vyžadují trpělivost. Příběh o statečném rytíři, který hledá ztracený klíč, není nijak "
     "složitý, ale baví od začátku do konce. Doporučuji všem."},
    {"895", "Czech",
     "Tato hra mě opravdu překvapila. Grafika je barevná a plynulá, hudba příjemně doprovází "
     "každou úroveň a zvukové efekty jsou výrazné. Ovládání je přesné, jen skoky občas "
     "vyžadují trpělivost. Příběh o statečném rytíři, který hledá ztracený klíč, není nijak "
     "složitý, ale baví od začátku do konce. Doporučuji všem."},
    {"852", "Polish",
     "Ta gra naprawdę mnie zaskoczyła. Grafika jest kolorowa i płynna, muzyka przyjemnie "
     "towarzyszy każdemu poziomowi, a efekty dźwiękowe są wyraźne. Sterowanie jest dokładne, "
     "tylko skoki czasem wymagają cierpliwości. Opowieść o dzielnym rycerzu, który szuka "
     "zgubionego klucza, nie jest skomplikowana, ale cieszy od początku do końca."},
    {"mazovia", "Polish",
     "Ta gra naprawdę mnie zaskoczyła. Grafika jest kolorowa i płynna, muzyka przyjemnie "
     "towarzyszy każdemu poziomowi, a efekty dźwiękowe są wyraźne. Sterowanie jest dokładne, "
     "tylko skoki czasem wymagają cierpliwości. Opowieść o dzielnym rycerzu, który szuka "
     "zgubionego klucza, nie jest skomplikowana, ale cieszy od początku do końca."},
    {"866", "Russian",
     "Эта игра меня по-настоящему удивила. Графика яркая и плавная, музыка приятно сопровождает "
     "каждый уровень, а звуковые эффекты звучат чётко. Управление точное, только прыжки иногда "
     "требуют терпения. История о храбром рыцаре, который ищет потерянный ключ, совсем не "
     "сложная, но увлекает от начала до конца."},
    {"737", "Greek",
     "Αυτό το παιχνίδι με εξέπληξε πραγματικά. Τα γραφικά είναι πολύχρωμα και ομαλά, η μουσική "
     "συνοδεύει ευχάριστα κάθε επίπεδο και τα ηχητικά εφέ ακούγονται καθαρά. Ο χειρισμός είναι "
     "ακριβής, μόνο τα άλματα θέλουν μερικές φορές υπομονή. Η ιστορία είναι απλή, αλλά "
     "διασκεδάζει ως το τέλος. Το προτείνω σε όσους αγαπούν τα παλιά καλά παιχνίδια."},
};

// The text's bytes in the code page.
std::string encoded(const codepage::CodePage& page, std::string_view text) {
  std::string bytes;
  while (!text.empty()) {
    char32_t cp = 0;
    text.remove_prefix(utf8::decode(text, cp));
    const int b = codepage::byteof(page, cp);
    EXPECT_GE(b, 0) << page.key << " lacks U+" << std::hex << static_cast<unsigned>(cp);
    bytes += static_cast<char>(b);
  }
  return bytes;
}

TEST(CodePages, TheGuessNamesTheCodePageAndTheLanguage) {
  for (const Sample& s : kSamples) {
    const codepage::CodePage* page = codepage::named(s.page);
    ASSERT_NE(page, nullptr);
    const std::string bytes = encoded(*page, s.text);
    ASSERT_GE(bytes.size(), 300u) << s.language << " in " << s.page;
    const CodePageGuess guess = guesscodepage(bytes);
    EXPECT_EQ(guess.page->key, s.page) << s.language << " in " << s.page;
    EXPECT_EQ(guess.language, s.language) << s.language << " in " << s.page;
    EXPECT_NE(guess.word(), "a guess")
        << s.language << " in " << s.page << ": " << guess.confidence;
  }
  // Box drawing alone, and ASCII, are 437 and certain.
  const CodePageGuess box = guesscodepage("\xC9\xCD\xCD\xBB\r\n\xBA  \xBA\r\n\xC8\xCD\xCD\xBC");
  EXPECT_EQ(box.page->key, "437");
  EXPECT_EQ(box.confidence, 1);
}

// A letter no font has is drawn blank, and check says so for a review that
// holds it, and only then.
TEST(CodePages, CheckNamesALetterTheFontsLack) {
  render::FontFile some;  // a font of one glyph: a
  some.glyphs[U'a'].fill(0xFF);
  const render::Fonts fonts({some});
  const codepage::CodePage& czech = *codepage::named("852");
  const std::vector<char32_t>& missing = fonts.missing(czech);
  EXPECT_NE(std::find(missing.begin(), missing.end(), U'ě'), missing.end());
  EXPECT_EQ(std::find(missing.begin(), missing.end(), U'a'), missing.end());
  EXPECT_EQ(fonts.of(czech).glyphs['a'][0], 0xFF);
  for (const bool has : {true, false}) {
    const std::string source = newsource("Game", czech);
    std::string file;
    std::vector<Diagnostic> diagnostics;
    ASSERT_TRUE(pack(source.substr(0, source.find("\n\n") + 2) + (has ? "ě\n" : "e\n"), {}, file,
                     diagnostics));
    const auto review = loadreviewfile(file, static_cast<std::int64_t>(file.size()));
    review->codepage = &czech;
    const std::vector<char32_t> lacks = {U'ě'};
    const CheckReport r = check(*review, "", {true, true, &lacks});
    const std::string want = "pictures and pages draw U+011B (byte 216) of code page 852 blank";
    const bool warned = std::any_of(r.warnings.begin(), r.warnings.end(),
                                    [&](const std::string& w) { return w.rfind(want, 0) == 0; });
    EXPECT_EQ(warned, has);
    EXPECT_EQ(r.json.find(want) != std::string::npos, has);
  }
}

}  // namespace
}  // namespace psri::tool
