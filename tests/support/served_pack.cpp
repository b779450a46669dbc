/*
 * Writes the TOML texts of a synthetic mod pack (meta files, index and pack.toml) and registers
 * them on a TestServer. serve_pack builds the index from the file specs, hashes that exact index
 * text into pack.toml so the two agree, then serves each body under the prefix, holding meta files
 * back by a delay. Every digest comes from digest_for.
 */
#include "support/served_pack.hpp"

#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "net/digest.hpp"

namespace vantori::test {

std::string meta_toml_text(const MetaSpec& meta) {
  toml::table root{{"name", meta.name}, {"filename", meta.filename}};
  // Optional keys are inserted only when set, so absent ones are missing from the output rather
  // than empty.
  if (meta.side) root.insert("side", *meta.side);
  toml::table download{{"hash-format", meta.hash_format}, {"hash", meta.hash}};
  if (meta.url) download.insert("url", *meta.url);
  root.insert("download", std::move(download));
  // The [option] table appears only when `optional` is set, and `default` goes in with it, false
  // unless changed.
  if (meta.optional) {
    toml::table option{{"optional", *meta.optional}, {"default", meta.default_}};
    if (meta.description) option.insert("description", *meta.description);
    root.insert("option", std::move(option));
  }
  if (meta.curseforge_id) {
    // The project id is fixed at 1234; only the file id varies.
    root.insert("update", toml::table{{"curseforge", toml::table{{"file-id", *meta.curseforge_id},
                                                                 {"project-id", 1234}}}});
  }
  std::ostringstream out;
  out << root << '\n';
  return out.str();
}

std::string digest_for(std::string_view hash_format, std::string_view body) {
  if (hash_format == "sha1") return digest_hex(DigestKind::Sha1, body);
  if (hash_format == "sha256") return digest_hex(DigestKind::Sha256, body);
  if (hash_format == "sha512") return digest_hex(DigestKind::Sha512, body);
  // Any other kind, such as "md5", gets this text, whose letters are not hex, so it never equals a
  // computed digest.
  return "not-checked";
}

std::string index_toml_text(std::string_view hash_format, const std::vector<PackFileSpec>& files) {
  std::string out = fmt::format("hash-format = \"{}\"\n", hash_format);
  for (const auto& file : files) {
    // A file's own kind overrides the index's: in a sha256 index, an entry marked sha1 gets a sha1
    // digest and its own hash-format line.
    const std::string_view kind = file.hash_format ? *file.hash_format : hash_format;
    // A listed hash is written as given, even when it does not match the body.
    const std::string hash = file.listed_hash ? *file.listed_hash : digest_for(kind, file.body);
    out += fmt::format("\n[[files]]\nfile = \"{}\"\nhash = \"{}\"\n", file.path, hash);
    if (file.hash_format) out += fmt::format("hash-format = \"{}\"\n", *file.hash_format);
    if (file.metafile) out += "metafile = true\n";
    if (file.preserve) out += "preserve = true\n";
  }
  return out;
}

std::string pack_toml_text(std::string_view index_file, std::string_view hash_format,
                           std::string_view index_text, std::string_view versions) {
  // The index digest is taken over index_text exactly, so the served index must be byte for byte
  // that text.
  return fmt::format(
      "name = \"Test pack\"\npack-format = \"packwiz:1.1.0\"\n\n[index]\nfile = \"{}\"\n"
      "hash-format = \"{}\"\nhash = \"{}\"\n\n[versions]\n{}",
      index_file, hash_format, digest_for(hash_format, index_text), versions);
}

void serve_delayed(TestServer& server, const std::string& path, std::string body,
                   std::chrono::milliseconds delay) {
  server.on("GET", path,
            [body = std::move(body), delay](const httplib::Request&, httplib::Response& res) {
              // The sleep runs on the server's handler thread, holding that one request for the
              // delay.
              if (delay.count() > 0) std::this_thread::sleep_for(delay);
              res.set_content(body, "application/octet-stream");
            });
}

std::string serve_pack(TestServer& server, std::string_view prefix,
                       const std::vector<PackFileSpec>& files, std::chrono::milliseconds meta_delay,
                       std::string_view versions) {
  const std::string base(prefix);
  const std::string index = index_toml_text("sha256", files);
  server.serve(base + "/pack.toml", pack_toml_text("index.toml", "sha256", index, versions));
  server.serve(base + "/index.toml", index);
  for (const auto& file : files) {
    // Only meta files wait; other files get a zero delay and answer at once.
    serve_delayed(server, base + "/" + file.path, file.body,
                  file.metafile ? meta_delay : std::chrono::milliseconds{});
  }
  return index;
}

}  // namespace vantori::test
