// The editor's side of the engine's change notifications: what one idle pass refreshes
// after the posts of an idle period, and that a closed editor refreshes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/plugin/EngineHost.h"

namespace {

// Records the refreshes the idle pass asks for: -1 for the whole panel (update), the index
// for one index (updateAtIndex, through which updateIndexed refreshes each flagged index).
class RefreshRecorder : public SPluginEditor {
 public:
  RefreshRecorder(AudioEffect* effect, int& status) : SPluginEditor(effect, nullptr, status) {}
  void update() override {
    refreshes.push_back(-1);
    SPluginEditor::update();
  }
  void updateAtIndex(VstInt32 index) override {
    refreshes.push_back(index);
    SPluginEditor::updateAtIndex(index);
  }
  std::vector<int> refreshes;
};

class EditorNotification : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    plugin = std::make_unique<VSTPlugin>(&EngineHost::Callback, status);
    editor = std::make_unique<RefreshRecorder>(plugin.get(), status);
    editor->isOpen = true;  // as open() leaves it
  }

  // One idle pass; returns what it refreshed.
  std::vector<int> Pass() {
    editor->refreshes.clear();
    SPluginEditor::idlestatic(editor.get());
    return editor->refreshes;
  }

  EngineHost host;
  std::unique_ptr<VSTPlugin> plugin;
  std::unique_ptr<RefreshRecorder> editor;
};

TEST_F(EditorNotification, EachPassServesTheFullUpdateFirstThenTheIndexesInOrder) {
  struct Case {
    std::vector<int> posts;  // -1 for postUpdate(), else postUpdateIndexed(index)
    std::vector<std::vector<int>> passes;
  };
  const Case cases[] = {
      {{}, {{}}},
      {{-1, 3}, {{-1}, {}}},  // the full refresh clears the index flags
      {{3, -1}, {{-1}, {}}},
      {{2, 0}, {{0, 2}, {}}},
      {{7, 7, 255}, {{7, 255}, {}}},
      {{-2, 256, 1000}, {{}}},  // not an index: nothing is flagged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.posts));
    for (const int post : c.posts) {
      if (post == -1) {
        editor->postUpdate();
      } else {
        editor->postUpdateIndexed(post);
      }
    }
    for (const std::vector<int>& expected : c.passes) EXPECT_EQ(Pass(), expected);
  }
}

TEST_F(EditorNotification, AClosedEditorRefreshesNothing) {
  editor->isOpen = false;
  editor->postUpdate();
  editor->postUpdateIndexed(4);
  EXPECT_TRUE(Pass().empty());
  EXPECT_EQ(editor->indexFlags[4].load(), 1) << "what was posted waits";
  SPluginEditor::idlestatic(nullptr);  // the idle list may hand over no editor
  editor->isOpen = true;
  EXPECT_EQ(Pass(), std::vector<int>{-1});
  EXPECT_EQ(editor->indexFlags[4].load(), 0);
}

TEST_F(EditorNotification, TheEngineReachesTheEditorOnlyWhileItIsOpen) {
  SPluginEditor* const own = plugin->pluginEditor;
  plugin->pluginEditor = editor.get();
  plugin->setParameter(2, 1.0f);
  EXPECT_TRUE(Pass().empty()) << "the engine sees the editor closed";
  plugin->SetEditorClosed(false);
  plugin->setParameter(2, 0.0f);
  plugin->setParameter(VSTPlugin::kRefreshSignal, 0.0f);
  EXPECT_EQ(Pass(), (std::vector<int>{2, 7}));
  plugin->setProgram(1);
  EXPECT_EQ(Pass(), std::vector<int>{-1});
  plugin->pluginEditor = own;
}

}  // namespace
