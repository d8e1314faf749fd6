// Build-time generator for the page store and the default window icon.
//
//   pack_pages pages --out FILE --function NAME --list FILE [--script NAME=PATH]...
//       The list holds one file a line, its key and its path separated by a tab.
//       Brotli-compresses every file into a C++ source that defines `const AssetTable& NAME()`
//       (namespace purrwick) with a collision-free index over the keys, and embeds the host's
//       scripts with their SHA-256 digests in the policy's hash-source form.
//   pack_pages icon --out FILE
//       Draws the 32x32 RGBA icon (a cream cat face on a dark rounded square) and defines
//       `default_window_icon_rgba()`.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/asset_index.h"
#include "util/base64.h"

namespace {

using purrwick::asset_hash;
using purrwick::base64_encode;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "pack_pages: %s\n", message.c_str());
  std::exit(1);
}

// The page policy names the host's own scripts by their SHA-256 digests (libcrypto's).
std::array<std::uint8_t, 32> sha256(const std::string& message) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int size = 0;
  const int ok =
      EVP_Digest(message.data(), message.size(), digest.data(), &size, EVP_sha256(), nullptr);
  if (ok != 1 || size != digest.size()) {
    die("SHA-256 failed");
  }
  return digest;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_if_changed(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) die("cannot write " + path);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string compress(const std::string& plain, const std::string& key) {
  const bool text = ends_with(key, ".html") || ends_with(key, ".js") || ends_with(key, ".css") ||
                    ends_with(key, ".svg") || ends_with(key, ".json");
  std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(plain.size()), 64);
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    die("cannot compress " + key);
  }
  out.resize(size);
  return out;
}

void bytes(std::ostringstream& out, const std::string& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned>(static_cast<std::uint8_t>(data[i])));
    out << buf;
    if (i % 24 == 23) out << '\n';
  }
}

std::string c_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Index {
  std::uint32_t seed = 0;
  std::vector<std::int16_t> slots;
};

// The smallest power-of-two table, at least twice the key count, with a seed under which no
// two keys share a slot.
Index build_index(const std::vector<std::string>& keys) {
  std::size_t size = 1;
  while (size < keys.size() * 2) size *= 2;
  for (;; size *= 2) {
    for (std::uint32_t seed = 0; seed < 100000; ++seed) {
      std::vector<std::int16_t> slots(size, -1);
      bool clash = false;
      for (std::size_t i = 0; i < keys.size() && !clash; ++i) {
        auto& slot = slots[asset_hash(keys[i], seed) & (size - 1)];
        if (slot >= 0) clash = true;
        slot = static_cast<std::int16_t>(i);
      }
      if (!clash) return {seed, std::move(slots)};
    }
  }
}

int pack_pages(const std::string& out_path, const std::string& function,
               const std::vector<std::pair<std::string, std::string>>& scripts,
               const std::vector<std::pair<std::string, std::string>>& files) {
  if (files.size() > 30000) die("too many files");
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const auto& [key, path] : files) {
    if (key.empty() || key[0] != '/') die("a key must start with '/': " + key);
    if (!seen.insert(key).second) die("duplicate key " + key);
    keys.push_back(key);
  }
  const Index index = build_index(keys);

  std::ostringstream out;
  out << "// Generated by pack_pages: do not edit.\n#include <array>\n#include "
         "\"host/page_store.h\"\n\nnamespace purrwick {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string plain = read_file(files[i].second);
    const std::string packed = compress(plain, files[i].first);
    out << "// " << files[i].first << ": " << plain.size() << " bytes, " << packed.size()
        << " compressed\nconst std::uint8_t data" << i << "[] = {\n";
    bytes(out, packed);
    out << "};\nconstexpr std::size_t plain" << i << " = " << plain.size() << ";\n\n";
  }
  out << "const std::array<AssetEntry, " << files.size() << "> kEntries = {{\n";
  for (std::size_t i = 0; i < files.size(); ++i)
    out << "  {" << c_string(files[i].first) << ", data" << i << ", plain" << i << "},\n";
  out << "}};\n\nconst std::array<std::int16_t, " << index.slots.size() << "> kIndex = {{";
  for (std::size_t i = 0; i < index.slots.size(); ++i) out << (i ? ", " : "") << index.slots[i];
  out << "}};\n\n";

  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const std::string source = read_file(scripts[i].second);
    out << "const char script" << i << "[] = {\n";
    bytes(out, source);
    out << "0};\n";
    const auto digest = sha256(source);
    out << "constexpr const char* digest" << i << " = \"'sha256-"
        << base64_encode(digest.data(), digest.size()) << "'\";\n\n";
  }
  out << "const std::array<HostScript, " << scripts.size() << "> kScripts = {{\n";
  for (std::size_t i = 0; i < scripts.size(); ++i)
    out << "  {" << c_string(scripts[i].first) << ", {script" << i << ", sizeof script" << i
        << " - 1}, digest" << i << "},\n";
  out << "}};\n\n}  // namespace\n\nconst AssetTable& " << function
      << "() {\n  static const AssetTable table(kEntries, kIndex, " << index.seed
      << "u, kScripts);\n  return table;\n}\n\n}  // namespace purrwick\n";
  write_if_changed(out_path, out.str());
  return 0;
}

// --- The icon ------------------------------------------------------------------------------

struct Colour {
  double r, g, b, a;
};

constexpr Colour hex(unsigned rgb, double a = 1) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0, a};
}

bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}

bool in_triangle(double x, double y, double ax, double ay, double bx, double by, double cx,
                 double cy) {
  auto side = [&](double px, double py, double qx, double qy) {
    return (qx - px) * (y - py) - (qy - py) * (x - px);
  };
  const double d1 = side(ax, ay, bx, by), d2 = side(bx, by, cx, cy), d3 = side(cx, cy, ax, ay);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

bool in_rounded_square(double x, double y, double lo, double hi, double radius) {
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const double cx = std::clamp(x, lo + radius, hi - radius);
  const double cy = std::clamp(y, lo + radius, hi - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The colour at one point, painted back to front; fully transparent outside the square.
Colour paint(double x, double y) {
  static constexpr Colour kTile = hex(0x11151e), kFur = hex(0xf7f2e7), kPink = hex(0xf4b6c2),
                          kCheek = hex(0xf29aab, 0.55), kEye = hex(0x1b1e27),
                          kLight = hex(0xffffff), kNose = hex(0xee8fa3);
  if (!in_rounded_square(x, y, 0.5, 31.5, 7)) return {0, 0, 0, 0};
  Colour c = kTile;
  auto over = [&](const Colour& top) {
    c = {top.r * top.a + c.r * (1 - top.a), top.g * top.a + c.g * (1 - top.a),
         top.b * top.a + c.b * (1 - top.a), 1};
  };
  const bool left_ear = in_triangle(x, y, 5.2, 15, 7.6, 4.2, 14.4, 10.2);
  const bool right_ear = in_triangle(x, y, 26.8, 15, 24.4, 4.2, 17.6, 10.2);
  if (left_ear || right_ear || in_ellipse(x, y, 16, 18.2, 10.8, 9.2)) over(kFur);
  if (in_triangle(x, y, 7.4, 12.6, 8.6, 7.2, 12.4, 10.6) ||
      in_triangle(x, y, 24.6, 12.6, 23.4, 7.2, 19.6, 10.6))
    over(kPink);
  if (in_ellipse(x, y, 9.6, 21.4, 2.1, 1.3) || in_ellipse(x, y, 22.4, 21.4, 2.1, 1.3))
    over(kCheek);
  if (in_ellipse(x, y, 12, 17, 1.7, 2.3) || in_ellipse(x, y, 20, 17, 1.7, 2.3)) over(kEye);
  if (in_ellipse(x, y, 12.6, 16.1, 0.65, 0.65) || in_ellipse(x, y, 20.6, 16.1, 0.65, 0.65))
    over(kLight);
  if (in_triangle(x, y, 14.7, 20.3, 17.3, 20.3, 16, 22)) over(kNose);
  return c;
}

int draw_icon(const std::string& out_path) {
  constexpr int kSize = 32, kSamples = 8;
  std::string rgba;
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      // Average premultiplied samples, then store straight alpha.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = paint(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      const double n = kSamples * kSamples;
      auto channel = [&](double premultiplied) {
        return static_cast<char>(a > 0 ? std::lround(premultiplied / a * 255) : 0);
      };
      rgba += channel(r);
      rgba += channel(g);
      rgba += channel(b);
      rgba += static_cast<char>(std::lround(a / n * 255));
    }
  }
  std::ostringstream out;
  out << "// Generated by pack_pages: do not edit.\n#include \"host/page_store.h\"\n\nnamespace "
         "purrwick {\nnamespace {\nconst std::uint8_t kIcon[] = {\n";
  bytes(out, rgba);
  out << "};\nstatic_assert(sizeof kIcon == kIconSize * kIconSize * 4);\n}  // namespace\n\n"
         "std::span<const std::uint8_t> default_window_icon_rgba() { return kIcon; }\n\n}  // "
         "namespace purrwick\n";
  write_if_changed(out_path, out.str());
  return 0;
}

std::pair<std::string, std::string> split_pair(const std::string& arg) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) die("expected NAME=PATH, got " + arg);
  return {arg.substr(0, eq), arg.substr(eq + 1)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) die("usage: pack_pages pages|icon --out FILE ...");
  const std::string mode = argv[1];
  std::string out_path, function = "embedded_assets";
  std::vector<std::pair<std::string, std::string>> scripts, files;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (arg == "--function" && i + 1 < argc) {
      function = argv[++i];
    } else if (arg == "--script" && i + 1 < argc) {
      scripts.push_back(split_pair(argv[++i]));
    } else if (arg == "--list" && i + 1 < argc) {
      std::istringstream lines(read_file(argv[++i]));
      for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) die("expected KEY<tab>PATH, got " + line);
        files.emplace_back(line.substr(0, tab), line.substr(tab + 1));
      }
    } else {
      die("unknown argument " + arg);
    }
  }
  if (out_path.empty()) die("--out is required");
  if (mode == "pages") return pack_pages(out_path, function, scripts, files);
  if (mode == "icon") return draw_icon(out_path);
  die("unknown mode " + mode);
}
