/*
 * Checks the program's stored front-end files and its manifest against the sources on disk and
 * against fixed values. The table from embedded_assets() is compared with the repository's files
 * and handed to build_app_context; the small table from fixture_assets() has known contents, so
 * that whole responses can be compared. Requests go through serve_asset, which turns a key, the
 * base policy and the nonce of one load into a status, type, body and policy. The tests change no
 * shared state and can run in any order, but the first needs the source tree and the installed
 * packages on disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "host/asset_server.h"
#include "host/manifest.h"
#include "host/page_store.h"
#include "host/view_tag.h"

namespace purrwick {
const AssetTable& fixture_assets();  // generated from tests/fixtures/pages
}

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;

// The build must define PURRWICK_REPO_ROOT as a string; every path to a source file in these tests
// starts from it.
const std::string kRoot = PURRWICK_REPO_ROOT;

std::string slurp(const fs::path& path) {
  // Binary mode keeps line endings as they are, which a byte-for-byte comparison needs. A file
  // that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file the program's store must hold, by key.
std::map<std::string, fs::path> expected_files() {
  std::map<std::string, fs::path> out;
  const fs::path src = fs::path(kRoot) / "src";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    // Keys are paths below src with a leading slash, so src/a/b.js becomes "/a/b.js".
    // generic_string gives forward slashes on Windows too, where the native form would match no
    // key.
    out["/" + fs::relative(e.path(), src).generic_string()] = e.path();
  }
  // These two libraries live outside src but are stored under /lib, so they are added by hand.
  // Another library taken from a package needs its own line here, or the comparison of the keys
  // fails.
  const fs::path gsap = fs::path(kRoot) / "node_modules/gsap/dist";
  out["/lib/gsap.min.js"] = gsap / "gsap.min.js";
  out["/lib/MorphSVGPlugin.min.js"] = gsap / "MorphSVGPlugin.min.js";
  return out;
}

TEST(PageStore, HoldsEveryFrontEndFileWithItsExactBytes) {
  const auto expected = expected_files();
  const AssetTable& store = embedded_assets();
  std::set<std::string> keys;
  for (const auto& e : store.entries()) keys.insert(std::string(e.key));
  std::set<std::string> wanted;
  for (const auto& [k, _] : expected) wanted.insert(k);
  wanted.insert("/lib/view-tag.js");  // written by the build (below)
  // Comparing whole sets catches a file missing from the store as well as one left in it after its
  // source was removed.
  EXPECT_EQ(keys, wanted);
  for (const auto& [key, path] : expected) {
    SCOPED_TRACE(key);
    const AssetEntry* entry = store.find(key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, key);
    auto bytes = store.read(key);
    ASSERT_TRUE(bytes.has_value());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two whole files.
    EXPECT_TRUE(*bytes == slurp(path));
    // Compression adds a few bytes of framing, so a tiny file may grow a little: an empty one may
    // take up to 15 bytes. A large file stored as it is, with more overhead than that, would fail.
    EXPECT_LT(entry->data.size(), entry->plain_size + 16);  // stored compressed
  }
}

// The overlay page's tag limit is the host's own, written into the page's module by the build.
TEST(PageStore, GivesThePageTheHostsViewTagLimit) {
  auto module = embedded_assets().read("/lib/view-tag.js");
  ASSERT_TRUE(module.has_value());
  const std::string text(module->begin(), module->end());
  char line[64];
  // The braces refuse a limit that does not fit an unsigned int, the type %x reads. The text takes
  // at most 37 characters with eight hex digits, so the buffer of 64 never cuts it.
  std::snprintf(line, sizeof line, "export const TAG_LIMIT = 0x%x;\n", unsigned{kViewTagLimit});
  EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST(PageStore, LooksUpExactKeysOnly) {
  const AssetTable& store = fixture_assets();
  ASSERT_NE(store.find("/page.html"), nullptr);
  // Each of these is close to a real key or is a folder: a missing or doubled slash, other case, a
  // trailing space, a shortened name. None may be tidied into a hit, and a folder has no default
  // page.
  for (const char* miss : {"page.html", "/PAGE.html", "/page.html ", "/page.htm", "/sub",
                           "/sub/", "", "/", "/sub/app.js/", "//page.html"}) {
    SCOPED_TRACE(miss);
    EXPECT_EQ(store.find(miss), nullptr);
    EXPECT_FALSE(store.read(miss).has_value());
  }
}

TEST(PageStore, AMissIsAnswered500WithThePath) {
  for (const AssetTable* store : {&embedded_assets(), &fixture_assets()}) {
    // The path is in neither table, so both answer alike. The error is plain text: the nonce
    // passed in goes unused and no policy is sent.
    auto r = serve_asset(*store, kSecurityPolicy, "/lib/cat-rgi.js", "n0nce");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: /lib/cat-rgi.js");
    EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
    EXPECT_TRUE(r.policy.empty());
  }
}

TEST(PageStore, PolicyTextIsExact) {
  // The wording is fixed to the letter because the policies expected for mark-up below are this
  // text with sources added to script-src and style-src.
  EXPECT_EQ(kSecurityPolicy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src "
            "'self' data:; object-src 'none'; base-uri 'self'; frame-src 'none'; form-action "
            "'none'");
  EXPECT_EQ(kSecurityPolicy.size(), 167u);
}

TEST(PageStore, HostScriptsCarryTheirDigests) {
  const AssetTable& fixture = fixture_assets();
  // The fixture's one script is the text "abc", so its digest can be written out here instead of
  // being computed by the code under test.
  ASSERT_EQ(fixture.host_scripts().size(), 1u);
  EXPECT_EQ(fixture.host_scripts()[0].name, "first");
  EXPECT_EQ(fixture.host_scripts()[0].source, "abc");
  // SHA-256 of "abc", base64.
  EXPECT_EQ(fixture.host_scripts()[0].digest,
            "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");

  const AssetTable& store = embedded_assets();
  ASSERT_EQ(store.host_scripts().size(), 1u);
  EXPECT_NE(store.host_scripts()[0].source.find("__HOST__"), std::string_view::npos);
  const auto digests = store.script_digests("/pet.html");
  ASSERT_EQ(digests.size(), 1u);
  // A SHA-256 digest is 32 bytes, which base64 writes as 44 characters with padding, so the whole
  // source is 53 long.
  EXPECT_EQ(digests[0].size(), 8u + 44u + 1u);  // 'sha256-, the digest, '
  EXPECT_EQ(digests[0].rfind("'sha256-", 0), 0u);
}

TEST(PageStore, MarkupGetsThePolicyWithDigestsAndTheNonceOfItsLoad) {
  const AssetTable& store = fixture_assets();
  const std::string digest = "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='";
  const std::string base_with_digest =
      "default-src 'self'; script-src 'self' " + digest +
      "; style-src 'self' 'unsafe-inline'";
  const std::string tail =
      "; img-src 'self' data:; object-src 'none'; base-uri 'self'; frame-src 'none'; "
      "form-action 'none'";

  // The same page is loaded twice with different nonces; what differs between the answers can come
  // from the nonce alone.
  auto first = serve_asset(store, kSecurityPolicy, "/page.html", "AAAA");
  auto second = serve_asset(store, kSecurityPolicy, "/page.html", "BBBB");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.content_type, "text/html; charset=utf-8");
  // The digest goes to the end of script-src and the nonce to the end of style-src; the other
  // directives keep their text and order.
  EXPECT_EQ(first.policy, base_with_digest + " 'nonce-AAAA'" + tail);
  EXPECT_EQ(second.policy, base_with_digest + " 'nonce-BBBB'" + tail);
  std::string plain = *store.read("/page.html");
  EXPECT_EQ(first.body.find("__STYLE_NONCE__"), std::string::npos);
  // Builds the expected body by filling in every placeholder, which is 15 characters long.
  // Searching from the start each time still ends, since "AAAA" does not contain the placeholder.
  for (std::size_t at; (at = plain.find("__STYLE_NONCE__")) != std::string::npos;)
    plain.replace(at, 15, "AAAA");
  EXPECT_EQ(first.body, plain);
  EXPECT_NE(first.body, second.body);

  // Mark-up without the placeholder gets no nonce, so its style attributes keep working.
  auto no_nonce = serve_asset(store, kSecurityPolicy, "/plain.html", "CCCC");
  // Browsers ignore 'unsafe-inline' in a directive that also has a nonce, so adding one here would
  // switch off the page's inline styles.
  EXPECT_EQ(no_nonce.policy, base_with_digest + tail);
  EXPECT_EQ(no_nonce.body, *store.read("/plain.html"));

  // Only mark-up is touched and carries a policy.
  auto script = serve_asset(store, kSecurityPolicy, "/sub/app.js", "DDDD");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_TRUE(script.policy.empty());
  // The script contains the placeholder and a nonce was given, yet the text stays as stored.
  EXPECT_NE(script.body.find("__STYLE_NONCE__"), std::string::npos);

  auto binary = serve_asset(store, kSecurityPolicy, "/sub/bytes.bin", "");
  EXPECT_EQ(binary.content_type, "application/octet-stream");
  EXPECT_EQ(binary.body.size(), 768u);
  // The cast is needed where char is signed: the byte 255 would otherwise read as -1. High bytes
  // like this one must pass through without any text conversion.
  EXPECT_EQ(static_cast<unsigned char>(binary.body[255]), 255u);

  // An empty file is still found: it answers 200 with no body, unlike a miss, which answers 500.
  auto empty = serve_asset(store, kSecurityPolicy, "/empty.css", "");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.content_type, "text/css; charset=utf-8");
  EXPECT_TRUE(empty.body.empty());
}

TEST(PageStore, NoncesAreFreshEachLoad) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string n = new_style_nonce();
    EXPECT_EQ(n.size(), 24u);
    // The nonce is placed between quotes in the policy, where a space ends a source and a
    // semicolon ends a directive, so none of these may occur in it.
    EXPECT_EQ(n.find_first_of("'; "), std::string::npos);
    seen.insert(n);
  }
  // The set drops repeats, so it reaches 20 only if no two nonces were equal.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Manifest, DescribesTheProgram) {
  auto built = build_app_context(embedded_assets());
  ASSERT_TRUE(built.ok()) << built.error();
  const AppManifest& m = *built;
  EXPECT_EQ(m.product_name, "Purrwick");
  EXPECT_EQ(m.version_text, "3.0.0");
  EXPECT_EQ(m.version, (SemanticVersion{3, 0, 0, "", ""}));
  EXPECT_EQ(m.identifier, "app.purrwick.desktop");
  EXPECT_EQ(m.description, "A desktop cat that closes your doomscrolling.");
  EXPECT_EQ(m.description.size(), 45u);
  EXPECT_EQ(m.security_policy, kSecurityPolicy);
  EXPECT_EQ(m.capability.windows, (std::vector<std::string>{"note", "pet", "settings"}));
  EXPECT_TRUE(m.capability_covers("pet"));
  // Window labels are matched with their case, and a window outside the list, such as "hitbox", is
  // not covered.
  EXPECT_FALSE(m.capability_covers("Pet"));
  EXPECT_FALSE(m.capability_covers("hitbox"));
  // The manifest points at the table it was built from and holds no copy, so the table must
  // outlive it.
  EXPECT_EQ(m.assets, &embedded_assets());

  auto again = build_app_context(embedded_assets());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->version, m.version);
  EXPECT_EQ(again->capability, m.capability);
  // Equal addresses show that both manifests share one set of icon pixels.
  EXPECT_EQ(again->default_window_icon.rgba.data(), m.default_window_icon.rgba.data());
}

TEST(Manifest, IconIsACatFaceOnARoundedDarkSquare) {
  auto m = build_app_context(embedded_assets());
  ASSERT_TRUE(m.ok());
  const auto& icon = m->default_window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Pixels lie row by row, four bytes each, with alpha at index 3. The chin at (16, 25) starts at
  // byte (25 * 32 + 16) * 4 = 3264.
  auto px = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>((y * 32 + x) * 4)]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(px(x, y)[3], 0);
  const auto* edge = px(16, 0);  // the top edge is half covered
  EXPECT_GT(edge[3], 0);
  EXPECT_LT(edge[3], 255);
  const auto* tile = px(3, 28);  // dark tile near a corner, inside the rounding
  EXPECT_EQ(tile[3], 255);
  // The three channels together stay under 120, an average below 40 each, which allows any dark
  // tint.
  EXPECT_LT(tile[0] + tile[1] + tile[2], 3 * 40);
  const auto* fur = px(16, 25);  // the chin: cream fur
  EXPECT_EQ(fur[3], 255);
  EXPECT_GT(fur[0], 230);
  EXPECT_GT(fur[1], 225);
  EXPECT_GT(fur[2], 210);
}

TEST(Manifest, SemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
    SemanticVersion v;
  };
  // The plus sign has to be split off before the hyphen is looked for: in "1.2.3+meta-data" the
  // hyphen belongs to the build text and there is no pre-release. Refused are a wrong count of
  // numbers, a leading zero, an empty pre-release or an empty piece of one, a letter for a number,
  // and a number too large for 64 bits.
  const Case cases[] = {
      {"3.0.0", true, {3, 0, 0, "", ""}},
      {"10.20.30-rc.1+build.5", true, {10, 20, 30, "rc.1", "build.5"}},
      {"1.2.3+meta-data", true, {1, 2, 3, "", "meta-data"}},
      {"3.0", false, {}},
      {"3.0.0.0", false, {}},
      {"03.0.0", false, {}},
      {"3.0.0-", false, {}},
      {"3.0.0-a..b", false, {}},
      {"3.x.0", false, {}},
      {"", false, {}},
      {"99999999999999999999.0.0", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semantic_version(c.text);
    ASSERT_EQ(v.ok(), c.ok);
    // A refused text holds no version, so the result is read just for the accepted ones.
    if (c.ok) {
      EXPECT_EQ(*v, c.v);
    }
  }
}

}  // namespace
}  // namespace purrwick::testing
