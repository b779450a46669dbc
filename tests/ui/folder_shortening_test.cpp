// The folder box's shortening against the pass-by-pass rule it replaces, over real fonts and
// hand-made widths, long texts, several-byte characters, broken bytes, line breaks, runs of dots
// and exact fits.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/fonts/pixel_fonts.hpp"
#include "text/utf8.hpp"
#include "ui/options_page.hpp"

namespace vantori {
namespace {

using WidthOf = std::function<float(std::string_view)>;

std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The rule as first written: one measurement and one copy per character dropped.
std::string shorten_pass_by_pass(std::string text, float room, const WidthOf& width_of) {
  while (width_of(text) > room && scalar_count(text) >= 5) {
    while (text.starts_with("...")) text.erase(0, 3);
    std::size_t first = 1;
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    text = "..." + text.substr(std::min(first, text.size()));
  }
  return text;
}

// Every text the pass-by-pass rule measures, so rooms can sit exactly on each one's width.
std::vector<std::string> passes(std::string text) {
  std::vector<std::string> all{text};
  while (scalar_count(text) >= 5) {
    while (text.starts_with("...")) text.erase(0, 3);
    std::size_t first = 1;
    while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
    text = "..." + text.substr(std::min(first, text.size()));
    all.push_back(text);
  }
  return all;
}

class Fonts {
 public:
  Fonts() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    add_pixel_font(*io.Fonts, 10);
    add_pixel_font(*io.Fonts, 16);
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~Fonts() { ImGui::DestroyContext(context_); }
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // Each font at its own size and at sizes that scale its advances by awkward factors.
  [[nodiscard]] std::vector<std::pair<std::string, WidthOf>> widths() const {
    std::vector<std::pair<std::string, WidthOf>> all;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
      for (float factor : {1.0F, 0.8958F, 1.37F}) {
        const float size = font->FontSize * factor;
        all.emplace_back(
            std::to_string(font->FontSize) + "px x" + std::to_string(factor),
            [font, size](std::string_view t) {
              return font->CalcTextSizeA(size, FLT_MAX, 0.0F, t.data(), t.data() + t.size()).x;
            });
      }
    }
    return all;
  }

 private:
  ImGuiContext* context_ = nullptr;
};

// The widest line of `text`, each byte advancing by `advance` of it, as ImGui measures.
template <typename Advance>
float widest_line(std::string_view text, Advance advance) {
  float widest = 0, line = 0;
  for (char c : text) {
    line = c == '\n' ? 0 : line + advance(static_cast<unsigned char>(c));
    widest = std::max(widest, line);
  }
  return widest;
}

// Widths whose sums round: a byte's advance depends on its value.
float uneven(std::string_view text) {
  return widest_line(text, [](unsigned char c) { return 0.1F * float(c % 7) + 0.37F; });
}

float bytes(std::string_view text) {
  return widest_line(text, [](unsigned char) { return 1.0F; });
}

// A folder's text and how the folder box shows it, on one line: valid UTF-8 as it is, each
// broken byte as one U+FFFD, each line break as "↵".
struct Folder {
  std::string text;
  std::string shown;
};

std::string with_marks(std::string text) {
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos;)
    text.replace(at, 1, "\u21B5");
  return text;
}

std::vector<Folder> texts() {
  std::string long_path = "/home/kel";
  while (long_path.size() < 700) long_path += "/Vantori Launcher/año ñandú/€…日本/";
  std::vector<Folder> folders;
  for (std::string& text : std::vector<std::string>{
           "/home/kel/Library/Application Support/VantoriLauncher",
           "/Users/jugador/Documents/Juegos/Minecraft/Vantori",
           "/home/año/niño/ÉÑ€…/日本語/ü",
           "/a/.../b....c/...../d......e/f",
           ".../start/of/dots",
           "......../eight/dots/........",
           "abcde",
           "ab\xc3\xb1"
           "de",
           "/tab\there/cr\rhere/nul" + std::string(1, '\0') + "here/end",
           "\xf0\x9f\x8e\xae/juego/\xf0\x9f\x8e\xae\xf0\x9f\x8e\xae/fin",
           long_path,
           // Line breaks: the widest line counts, and a cut into a new line may widen the text.
           "/line\nbreak/in/the/folder/name",
           "/a/long/first/line/of/the/folder\nshort\n/and/a/long/last/line/of/it/too",
           "\n\n/starts/with/breaks\n",
           "/short\n/a/line/much/wider/than/the/others/in/the/middle\n/end",
           "/dots\n...\n......\n..\n/x/...y",
           "x\ny\nz\nw\nv\nu\nt\ns",
       })
    folders.push_back({text, with_marks(text)});
  // Broken bytes, which ImGui would read together with their neighbours or stop at.
  const std::string r = "\xef\xbf\xbd";  // U+FFFD
  Folder long_broken{"/home/kel", "/home/kel"};
  while (long_broken.text.size() < 700) {
    long_broken.text += "/Vantori\xff Launcher/a\xf1o \xc3/\x80\x80/";
    long_broken.shown += "/Vantori" + r + " Launcher/a" + r + "o " + r + "/" + r + r + "/";
  }
  folders.push_back(long_broken);
  // Long texts whose shown end starts in or after runs of dots, or after dots only.
  Folder dotted{"/home", "/home"};
  while (dotted.text.size() < 1500) {
    dotted.text += "/a/.../b....c/...../d......e/\xc3\xb1\xff/.......";
    dotted.shown += "/a/.../b....c/...../d......e/\xc3\xb1" + r + "/.......";
  }
  folders.push_back(dotted);
  folders.push_back(
      {std::string(600, '.') + "/end/of/dots", std::string(600, '.') + "/end/of/dots"});
  folders.push_back({std::string(900, '.') + "\xff", std::string(900, '.') + r});
  folders.insert(
      folders.end(),
      {
          {"/broken\xff\xfe/bytes\xc3/in/it\x80\x80/end",
           "/broken" + r + r + "/bytes" + r + "/in/it" + r + r + "/end"},
          {"\x80\x80/starts/inside/a/character", r + r + "/starts/inside/a/character"},
          {"/cut\xe2\x82/short\n/and/a/line", "/cut" + r + r + "/short\u21B5/and/a/line"},
          {"\xff\n\xff\n\xff\n\xff\n", with_marks(r + "\n" + r + "\n" + r + "\n" + r + "\n")},
          {"\xc3\xb1\xb1\xf0\x9f\x8e/\xed\xa0\x80/\xc0\xaf/\xf4\x90\x80\x80/ok",
           "\xc3\xb1" + r + r + r + r + "/" + r + r + r + "/" + r + r + "/" + r + r + r + r +
               "/ok"},
          {"ab\xff\xfe", "ab" + r + r},
          {"abcd\xff", "abcd" + r},
          {"\xff\xff\xff\xff\xff\xff\xff", r + r + r + r + r + r + r},
      });
  return folders;
}

// For broken folders the rule runs over the text as shown, each broken byte one character.
void expect_same_as_pass_by_pass(const std::string& font, const WidthOf& width_of) {
  for (const auto& [text, shown] : texts()) {
    std::vector<float> rooms{-1.0F, 0.0F, 1.0F, 7.5F, 40.0F, 220.0F, 1e9F};
    const std::vector<std::string> all = passes(shown);
    const std::size_t step = std::max<std::size_t>(1, all.size() / 40);  // long texts: a sample
    for (std::size_t i = 0; i < all.size(); i += i < 12 || i + 12 > all.size() ? 1 : step) {
      const float w = width_of(all[i]);
      rooms.insert(rooms.end(), {w, std::nextafter(w, -1.0F), std::nextafter(w, FLT_MAX)});
    }
    bool measured_broken = false, measured_lines = false;
    const WidthOf measure = [&](std::string_view t) {
      measured_broken = measured_broken || !is_valid_utf8(t);
      measured_lines = measured_lines || t.find('\n') != std::string_view::npos;
      return width_of(t);
    };
    for (float room : rooms) {
      ASSERT_EQ(shorten_from_front(text, room, measure),
                shorten_pass_by_pass(shown, room, width_of))
          << font << ", room " << room << ", text " << text;
    }
    EXPECT_FALSE(measured_broken) << "broken bytes were measured: " << text;
    EXPECT_FALSE(measured_lines) << "a line break was measured: " << text;
  }
}

TEST(FolderShortening, SameAsPassByPassInRealFonts) {
  const Fonts fonts;
  for (const auto& [name, width_of] : fonts.widths()) expect_same_as_pass_by_pass(name, width_of);
}

TEST(FolderShortening, SameAsPassByPassWithUnevenWidths) {
  expect_same_as_pass_by_pass("uneven", uneven);
  expect_same_as_pass_by_pass("bytes", bytes);
}

TEST(FolderShortening, LongFolderMeasuresAboutWhatIsShown) {
  std::string folder(50000, 'a');
  for (std::size_t i = 0; i < folder.size(); i += 9) folder[i] = '/';
  folder += "/VantoriLauncher";
  std::size_t measured = 0;
  auto counting = [&](std::string_view t) {
    measured += t.size();
    return bytes(t);
  };
  const std::string shown = shorten_from_front(folder, 40.0F, counting);
  EXPECT_EQ(shown, "..." + folder.substr(folder.size() - 37));
  // Pass by pass this measured over a thousand million bytes; the search a few times what it shows.
  EXPECT_LT(measured, 40U * 40U);

  for (std::size_t i = 500; i < 50000; i += 1000) folder[i] = '\n';
  measured = 0;
  EXPECT_EQ(shorten_from_front(folder, 40.0F, counting), shown);
  EXPECT_LT(measured, 40U * 40U) << "with line breaks";
}

TEST(FolderShortening, LongBrokenFolderMeasuresAboutWhatIsShown) {
  std::string folder(50000, 'a');
  std::string shown_folder;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (i % 9 == 0) folder[i] = '/';
    if (i % 9 == 4) folder[i] = '\xff';
    shown_folder += folder[i] == '\xff' ? std::string("\xef\xbf\xbd") : std::string(1, folder[i]);
  }
  std::size_t measured = 0;
  auto counting = [&](std::string_view t) {
    measured += t.size();
    return bytes(t);
  };
  // What fits in 40 bytes: "..." and the last whole characters in 37.
  std::size_t start = shown_folder.size() - 37;
  while ((static_cast<unsigned char>(shown_folder[start]) & 0xC0) == 0x80) ++start;
  EXPECT_EQ(shorten_from_front(folder, 40.0F, counting), "..." + shown_folder.substr(start));
  EXPECT_LT(measured, 40U * 40U);
}

// 200,000 characters of one-character lines, of letters or of broken bytes: the box shows one
// line, so they cost what a one-line folder of that length costs, not a measurement per line.
TEST(FolderShortening, FolderOfManyLinesMeasuresAboutWhatIsShown) {
  for (const std::string_view line : {std::string_view("a\n"), std::string_view("\xff\n")}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(line)));
    std::string folder;
    for (int i = 0; i < 100000; ++i) folder += line;
    std::size_t measured = 0, measurements = 0;
    auto counting = [&](std::string_view t) {
      measured += t.size();
      ++measurements;
      return bytes(t);
    };
    const std::string shown = shorten_from_front(folder, 40.0F, counting);
    std::string end;  // the last lines, as shown
    for (int i = 0; i < 20; ++i) end += line;
    const std::string repaired = line[0] == 'a' ? end : to_valid_utf8(end, BrokenBytes::EachByte);
    const std::string expected = shorten_pass_by_pass(with_marks(repaired), 40.0F, bytes);
    // Compared whole but printed short: before, the whole folder came back.
    EXPECT_TRUE(shown == expected) << "shown " << shown.size() << " bytes, starting "
                                   << ::testing::PrintToString(shown.substr(0, 60)) << "; wanted "
                                   << ::testing::PrintToString(expected);
    EXPECT_LE(bytes(shown), 40.0F);
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_LT(measured, 40U * 40U);
    EXPECT_LT(measurements, 40U);
  }
}

}  // namespace
}  // namespace vantori
