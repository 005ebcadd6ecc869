/*
 * Produces the text files that set up a Qtractor run and takes plug-in state back out of the
 * session text Qtractor saves. The readers find their element by plain string search, not with an
 * XML parser, so they depend on how that text is spelt. Both chunk readers undo the base64 and
 * then pass through Unpack, which reverses the packing done in Lv2StateConfig. The text they work
 * on is what ReadWhenComplete returns once the file has settled.
 */
#include "tests/qtractor/QtractorFiles.h"

#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace velgate::testing {
namespace {

// Missing parent directories are made first, because an ofstream creates the file but not its
// folder. An existing file is replaced.
bool WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Qt's compressed form: a 4-byte big-endian length, then a zlib stream.
SavedChunk Unpack(const std::vector<std::uint8_t>& packed) {
  SavedChunk result;
  if (packed.size() < 4) {
    result.error = "not a compressed block";
    return result;
  }
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would
  // overflow an int. The bytes 00 00 01 2C give 300.
  const uLongf expected = (uLongf{packed[0]} << 24) | (uLongf{packed[1]} << 16) | (uLongf{packed[2]} << 8) | packed[3];
  result.bytes.resize(expected);
  uLongf size = expected;
  // size goes in as the room available and comes out as the bytes produced. A stream shorter than
  // stated still returns Z_OK, so the second comparison is what catches it.
  if (uncompress(result.bytes.data(), &size, packed.data() + 4, packed.size() - 4) != Z_OK || size != expected) {
    result.error = "the block does not uncompress to its stated " + std::to_string(expected) + " bytes";
    result.bytes.clear();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

std::string Lv2StateConfig(const std::string& turtle) {
  // compressBound gives the largest size the stream can reach, so compress cannot run out of room
  // here. The four extra bytes hold the length of the uncompressed text.
  uLongf size = compressBound(turtle.size());
  std::vector<std::uint8_t> packed(4 + size);
  const uLong length = turtle.size();
  packed[0] = static_cast<std::uint8_t>(length >> 24);
  packed[1] = static_cast<std::uint8_t>(length >> 16);
  packed[2] = static_cast<std::uint8_t>(length >> 8);
  packed[3] = static_cast<std::uint8_t>(length);
  if (compress(packed.data() + 4, &size, reinterpret_cast<const Bytef*>(turtle.data()), length) != Z_OK) return {};
  // compress has set size to the real length by now. The unused tail must go before encoding, or
  // it would become part of the base64.
  packed.resize(4 + size);
  return "     <configs>\n      <config key=\"urn:qtractor:state#key\" type=\"urn:qtractor:state#type\">" +
         EncodeBase64(packed) + "</config>\n     </configs>\n";
}

SavedChunk Lv2StateOfSession(const std::string& xml) {
  // Qt writes the element's attributes in no fixed order.
  const std::size_t plugin = xml.find("<plugin type=\"LV2\"");
  // A search that fails hands npos on to the next step, so the one test of end below covers all
  // four. Finding the type value first and then the closing bracket works wherever the type stands
  // among the attributes.
  const std::size_t type = plugin == std::string::npos ? plugin : xml.find("\"urn:qtractor:state#type\"", plugin);
  const std::size_t start = type == std::string::npos ? type : xml.find('>', type);
  const std::size_t end = start == std::string::npos ? start : xml.find("</config>", start);
  std::vector<std::uint8_t> packed;
  if (end == std::string::npos || !DecodeBase64(xml.substr(start + 1, end - start - 1), packed)) {
    SavedChunk none;
    none.error = "no LV2 plug-in state in the saved session";
    return none;
  }
  return Unpack(packed);
}

bool WriteQtractorConfig(const std::string& configHome, const std::string& vstFolder, const std::string& lv2Folder) {
  // The doubled backslashes put a single one in the file, where Qt's settings format uses it to
  // separate nested key names. The Lv2Paths line is left out entirely when no folder is given.
  return WriteText(configHome + "/rncbc.org/Qtractor.conf",
                   "[AutoSave]\nEnabled=false\n\n"
                   "[Options]\nDisplay\\StdoutCapture=false\nDisplay\\ConfirmRemove=false\n\n"
                   "[Plugins]\nVst2Paths=" + vstFolder + (lv2Folder.empty() ? "" : "\nLv2Paths=" + lv2Folder) +
                       "\nOpenEditor=true\nQueryEditorType=false\n\n"
                       "[Program]\nVersion=0.9.31\n");
}

// The values go into the XML unescaped, so names and paths must not contain characters such as &
// or <. configs is inserted as markup on purpose and has to be well-formed by itself.
bool WriteSession(const std::string& path, const std::string& name, int sampleRate, const SessionPlugin& plugin) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  std::ostringstream xml;
  xml << "<!DOCTYPE qtractorSession>\n"
      << "<session name=\"" << name << "\" version=\"Qtractor 0.9.31\">\n"
      << " <properties>\n  <directory>" << folder << "</directory>\n  <description></description>\n"
      << "  <sample-rate>" << sampleRate << "</sample-rate>\n  <tempo>120</tempo>\n"
      << "  <ticks-per-beat>960</ticks-per-beat>\n  <beats-per-bar>4</beats-per-bar>\n"
      << "  <beat-divisor>2</beat-divisor>\n </properties>\n"
      << " <devices>\n"
      << "  <audio-engine>\n   <audio-bus mode=\"duplex\" name=\"Master\">\n"
      << "    <channels>2</channels>\n    <auto-connect>0</auto-connect>\n   </audio-bus>\n  </audio-engine>\n"
      << "  <midi-engine>\n   <midi-bus mode=\"duplex\" name=\"Master\"/>\n  </midi-engine>\n"
      << " </devices>\n"
      << " <tracks>\n  <track name=\"Track 1\" type=\"midi\">\n"
      << "   <properties>\n    <input-bus>Master</input-bus>\n    <output-bus>Master</output-bus>\n"
      << "    <midi-omni>1</midi-omni>\n    <midi-channel>0</midi-channel>\n   </properties>\n"
      << "   <plugins>\n    <plugin type=\"" << plugin.type << "\">\n"
      << "     <filename>" << plugin.file << "</filename>\n     <index>0</index>\n"
      << "     <activated>1</activated>\n"
      << "     <editor-pos>" << plugin.editorX << "," << plugin.editorY << "</editor-pos>\n"
      << plugin.configs << "    </plugin>\n   </plugins>\n"
      << "  </track>\n </tracks>\n"
      << "</session>\n";
  return WriteText(path, xml.str());
}

SavedChunk PluginChunkOfSession(const std::string& xml) {
  SavedChunk result;
  const std::string open = "<config key=\"chunk\">";
  const std::size_t plugin = xml.find("<plugin type=\"VST2\"");
  const std::size_t start = plugin == std::string::npos ? plugin : xml.find(open, plugin);
  const std::size_t end = start == std::string::npos ? start : xml.find("</config>", start);
  if (end == std::string::npos) {
    result.error = "no VST 2 plug-in chunk in the saved session";
    return result;
  }
  std::vector<std::uint8_t> packed;
  // The text between the tags starts open.size() characters after start. The tag is 20 characters
  // long, so with start 100 and end 160 the 40 characters from 120 on are decoded.
  if (!DecodeBase64(xml.substr(start + open.size(), end - start - open.size()), packed)) {
    result.error = "the chunk is not base64";
    return result;
  }
  return Unpack(packed);
}

std::map<int, std::string> PluginParamsOfSession(const std::string& xml) {
  std::map<int, std::string> values;
  const std::size_t plugin = xml.find("<plugin type=\"");
  // The search is cut at the end of the first plug-in, so the parameters of later ones cannot mix
  // in.
  const std::size_t end = plugin == std::string::npos ? plugin : xml.find("</plugin>", plugin);
  if (end == std::string::npos) return values;
  // Other attributes may stand before or after index. An element with index="3" and the text 0.5
  // gives values[3] = "0.5"; the value stays text, and a repeated index keeps the last one. Being
  // static, the pattern is compiled once.
  static const std::regex param(R"re(<param [^>]*index="(\d+)"[^>]*>([^<]*)</param>)re");
  const std::string body = xml.substr(plugin, end - plugin);
  for (std::sregex_iterator it(body.begin(), body.end(), param), last; it != last; ++it) {
    values[std::stoi((*it)[1])] = (*it)[2];
  }
  return values;
}

std::string ReadWhenComplete(const std::string& path, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string last;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const bool ended = text.find("</session>") != std::string::npos;
      // The whole text is compared, not just its length, so at least two looks about 100 ms apart
      // are needed. A file that is still changing replaces last and starts the wait again.
      if (ended && text == last) return text;
      last = std::move(text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

}  // namespace velgate::testing
