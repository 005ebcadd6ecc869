/*
 * Creates the plug-in instance for a host and hands back its effect record, or null. A missing
 * host callback, a host version of 0 and kLoadRefuseSilently end without the failure message;
 * other refusals show one.
 */
#include "plugin/PluginEntry.h"

#include "plugin/VSTPlugin.h"
#include "toolkit/gui/SInfo.h"
#include "toolkit/system/SSystemData.h"

quil::data::datastring<32, char> LoadFailureMessage(int status, const char* hostName) {
  quil::data::datastring<32, char> message;
  message = "Failed to load plugin";
  message.Append("\n(Reason: ");
  if (status == kLoadSystemNotSupported) {
    message.Append("System not supported");
    message.Append("\nPlease check the requirements");
  } else if (status == kLoadHostNotSupported) {
    message.Append("Host not supported (");
    message.Append(hostName);
    message.Append(")");
  } else {
    message.Append("Internal Error");
    message.Append("\nPlease report to \n");
    message.Append(kSupportAddress);
  }
  message.Append(")");
  return message;
}

AEffect* CreatePluginEffect(audioMasterCallback host) {
  if (host == nullptr) return nullptr;
  if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

  int status = kLoadOk;
  VSTPlugin* plugin = nullptr;
  // The computer is checked before construction, so on this failure `plugin` stays null.
  if (sd.Qualifies(false, false)) {
    sd.FeatureMessage();
    plugin = new VSTPlugin(host, status);
    // The instance is not deleted on success, since its effect record goes to the host.
    if (status == kLoadOk) return plugin->getAeffect();
    if (status == kLoadRefuseSilently) {
      delete plugin;
      return nullptr;
    }
  } else {
    sd.ErrorMessage(false, false);
    status = kLoadSystemNotSupported;
  }

  // Built before the delete below, because the host's name is asked of the instance.
  const auto message = LoadFailureMessage(status, plugin != nullptr ? plugin->PluginHostName() : "");
  quil::gui::SInfo(message.Text(), kProductName);
  delete plugin;
  return nullptr;
}
