// Writes the bundle's Turtle files from the port list: manifest.ttl and velgate-router.ttl.
// Usage: write-turtle <bundle folder> <binary file name>
#include <cstdio>
#include <string>

#include "plugin/SPlugin.h"
#include "plugin/lv2/Lv2Ports.h"
#include "presets/FactoryPresets.h"

namespace {

// Gives the direction and data type as Turtle classes. Kinds without a case become control inputs,
// so a new output or atom kind needs its own case here.
const char* PortClasses(Lv2PortKind kind) {
  switch (kind) {
    case Lv2PortKind::MidiIn: return "lv2:InputPort, atom:AtomPort";
    case Lv2PortKind::MidiOut: return "lv2:OutputPort, atom:AtomPort";
    case Lv2PortKind::Report: return "lv2:OutputPort, lv2:ControlPort";
    default: return "lv2:InputPort, lv2:ControlPort";
  }
}

// Writes one port as a blank node in the plug-in's lv2:port list. The nodes are separated by
// commas, and the one marked last ends with the full stop that closes the plug-in's whole
// description, so exactly one port, the final one, may be marked so.
void WritePort(std::FILE* out, unsigned index, const Lv2PortInfo& port, bool last) {
  // The index is the number the host later passes to connect_port, so the order of the port table
  // is part of the plug-in's interface.
  std::fprintf(out, "    [\n        a %s ;\n        lv2:index %u ;\n        lv2:symbol \"%s\" ;\n"
               "        lv2:name \"%s\" ;\n", PortClasses(port.kind), index, port.symbol, port.name);
  switch (port.kind) {
    case Lv2PortKind::MidiIn:
      // The lv2:control designation tells hosts that this is the port to send events to when a
      // plug-in has several inputs.
      std::fputs("        atom:bufferType atom:Sequence ;\n        atom:supports midi:MidiEvent ;\n"
                 "        lv2:designation lv2:control ;\n", out);
      break;
    // An atom event is a 16-byte header plus its MIDI bytes padded to 8, hence 24. 1024 of them
    // take 24576 bytes, so the 32768 asked for also holds the sequence header.
    case Lv2PortKind::MidiOut:
      // A block's results: up to 1024 events of 24 bytes each, with the sequence header.
      std::fputs("        atom:bufferType atom:Sequence ;\n        atom:supports midi:MidiEvent ;\n"
                 "        rsz:minimumSize 32768 ;\n", out);
      break;
    case Lv2PortKind::Trigger:
      // With pprops:trigger the host puts the value back to the default after a run, so one press
      // acts once; a plain toggle keeps its value.
      std::fputs("        lv2:portProperty lv2:toggled, pprops:trigger ;\n", out);
      break;
    case Lv2PortKind::Toggle:
    case Lv2PortKind::Report:
      std::fputs("        lv2:portProperty lv2:toggled ;\n", out);
      break;
  }
  // Ranges belong to control ports only. Each of them here is a switch that starts at 0.
  if (port.kind != Lv2PortKind::MidiIn && port.kind != Lv2PortKind::MidiOut) {
    std::fputs("        lv2:default 0 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n", out);
  }
  std::fprintf(out, "    ]%s\n", last ? " ." : " ,");
}

// Written at the head of both files, because a Turtle prefix holds only within its own document. A
// prefix that a file does not use does no harm.
constexpr char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix vgr: <https://velgate-router.org/ns#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Hosts read the manifest first to find out what the bundle holds, so it gives only the types, the
// binary and where to read the rest. The plug-in and its UI name the same binary, which exports
// both descriptors.
bool WriteManifest(const std::string& path, const std::string& binary) {
  std::FILE* const out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fputs(kPrefixes, out);
  // The binary is a relative reference, resolved against the manifest's own folder, so the caller
  // passes a bare file name and not a path.
  std::fprintf(out, "<%s>\n    a lv2:Plugin, lv2:MIDIPlugin ;\n    lv2:binary <%s> ;\n"
               "    rdfs:seeAlso <velgate-router.ttl> .\n\n", kLv2PluginUri, binary.c_str());
  std::fprintf(out, "<%s>\n    a ui:X11UI ;\n    ui:binary <%s> ;\n    rdfs:seeAlso <velgate-router.ttl> .\n",
               kLv2UiUri, binary.c_str());
  // The factory presets, whose states presets.ttl holds: hosts list them by these labels.
  for (const FactoryPreset& preset : FactoryPresets()) {
    // A preset's URI is the prefix followed by its stem, and presets.ttl has to use the same URI
    // as its subject for the host to find the state.
    std::fprintf(out, "\n<%s%s>\n    a pset:Preset ;\n    lv2:appliesTo <%s> ;\n    rdfs:label \"%s\" ;\n"
                 "    rdfs:seeAlso <presets.ttl> .\n", kLv2FactoryPresetPrefix, preset.stem, kLv2PluginUri, preset.label);
  }
  // fclose writes out what is still buffered, so an error in that last write also makes the result
  // false.
  return std::fclose(out) == 0;
}

// Writes the full description in a fixed order: maintainer, the custom property, the plug-in with
// its ports, then the UI. The plug-in's statement is left open after lv2:port and closed by the
// last port, so nothing may be written between the two.
bool WritePlugin(const std::string& path) {
  std::FILE* const out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return false;
  std::fputs(kPrefixes, out);
  std::fprintf(out, "<https://velgate-router.org/>\n    a foaf:Person ;\n    foaf:name \"%s\" ;\n"
               "    foaf:mbox <mailto:%s> ;\n    foaf:homepage <https://velgate-router.org/> .\n\n",
               kVendorName, kSupportAddress);
  // Hosts that keep VST 2 presets (velgate-host) learn from this which plug-in's presets
  // this one reads: its state is the VST 2 build's bank chunk.
  std::fputs("vgr:vst2UniqueId\n    a rdf:Property, owl:DatatypeProperty ;\n"
             "    rdfs:label \"VST 2 unique id\" ;\n"
             "    rdfs:comment \"The four-character id of the VST 2 plug-in whose bank chunk is this plug-in's state.\" ;\n"
             "    rdfs:range xsd:string .\n\n", out);
  // Takes the id apart from the high byte down, the reverse of VstFourCC: 0x41424344 gives "ABCD".
  // The final 0 ends the string for %s.
  const char id[5] = {static_cast<char>(kUniqueId >> 24), static_cast<char>(kUniqueId >> 16),
                      static_cast<char>(kUniqueId >> 8), static_cast<char>(kUniqueId), 0};
  // The vendor version splits into hundreds and the rest: 1203 gives minor version 12 and micro
  // version 3.
  std::fprintf(out, "<%s>\n    a lv2:Plugin, lv2:MIDIPlugin, doap:Project ;\n    doap:name \"%s\" ;\n"
               "    vgr:vst2UniqueId \"%s\" ;\n"
               "    doap:license <http://opensource.org/licenses/isc> ;\n"
               "    doap:maintainer <https://velgate-router.org/> ;\n"
               "    lv2:minorVersion %d ;\n    lv2:microVersion %d ;\n"
               "    lv2:requiredFeature urid:map ;\n"
               "    lv2:optionalFeature lv2:hardRTCapable, state:threadSafeRestore ;\n"
               "    lv2:extensionData state:interface ;\n"
               "    ui:ui <%s> ;\n    lv2:port\n",
               kLv2PluginUri, kProductName, id, kVendorVersion / 100, kVendorVersion % 100, kLv2UiUri);
  for (unsigned i = 0; i < kPortCount; ++i) WritePort(out, i, kLv2Ports[i], i + 1 == kPortCount);
  // The required features are the two without which Lv2Ui::Create returns null, so a host that
  // lacks them can tell before it tries to open the UI.
  std::fprintf(out, "\n<%s>\n    a ui:X11UI ;\n"
               "    lv2:requiredFeature ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n"
               "    lv2:optionalFeature ui:idleInterface, ui:resize, ui:touch, urid:map ;\n"
               "    lv2:extensionData ui:idleInterface .\n",
               kLv2UiUri);
  return std::fclose(out) == 0;
}

}  // namespace

// Returns 2 for wrong arguments and 1 when a file cannot be written, so a build step can stop on
// either.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: write-turtle <bundle folder> <binary file name>\n", stderr);
    return 2;
  }
  const std::string folder = argv[1];
  // The folder must exist already, since fopen does not create it. If the manifest fails, the
  // second file is not attempted.
  if (!WriteManifest(folder + "/manifest.ttl", argv[2]) || !WritePlugin(folder + "/velgate-router.ttl")) {
    std::fprintf(stderr, "write-turtle: cannot write the Turtle files in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
