// Opening models into the viewer's document: what the user is told for each
// reader result, what a failure leaves behind, the scene notices, and closing.
#include "viewer/viewer_doc.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/internet/vellomar_dat_file.h"
#include "common/utils/mfc/file.h"
#include "common/utils/support_files.h"
#include "model/core/active_model.h"
#include "model/scenes/geo_location.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/message_box.h"
#include "ui/framework/win_app.h"
#include "viewer/tests/ShellTestSupport.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tests/support/ScriptedTool.h"

namespace mirova::viewer {
namespace {

using mirova::testing::NoticeLog;
using testing::U;
using utils::mirova_ustring;
namespace fs = std::filesystem;

// Reads the file, then reports the code it is told to: for the results no
// file of ours produces (a newer minor format, an accepted validity problem).
class CodedDoc : public CViewerDoc {
 public:
  // MFC's OnCloseDocument deletes a document whose m_bAutoDelete is set. The tests keep this one
  // on the stack and still read it after closing it, so the flag has to be off from the start.
  CodedDoc() { m_bAutoDelete = false; }
  // Empty lets the reader's own result through. A value replaces the result after the file has
  // been read.
  std::optional<int32_t> code;
  // Stays -1 until DeleteContents runs, and every call overwrites it, so it holds the count of the
  // latest call.
  int toolsAtFrameworkClear = -1;

  void DeleteContents() override {
    // Counted before the base class runs, so a tool that is still there when the framework asks
    // for the clearing shows up here even if the base would have removed it.
    toolsAtFrameworkClear = GetToolManager().GetToolCount();
    CViewerDoc::DeleteContents();
  }

 protected:
  // The base class reads first, so the model is really filled and only the verdict changes:
  // good.qdx with kNewerMinorFormat gives OnOpenDocument the contents of "good" together with the
  // forced code.
  int32_t LoadModel(CVellomarModel& model, mfc::CFile& file, const ModelLoadOptions& options) override {
    const int32_t read = CViewerDoc::LoadModel(model, file, options);
    return code.value_or(read);
  }
};

class ViewerDocTest : public testing::ShellFixture {
 protected:
  // Boxes take their captions through the application.
  mfc::CWinApp app{u"Viewer"};
  // Null when no box has been shown. The pointer leads into the backend's own record, so read it
  // before anything else shows a box.
  const mfc::RecordingBackend::MessageBoxRecord* LastBox() const {
    return backend.MessageBoxes().empty() ? nullptr : &backend.MessageBoxes().back();
  }
};

TEST_F(ViewerDocTest, ReaderResultsAndWhatTheUserIsTold) {
  const fs::path good = WriteModel("good.qdx", u"good");
  struct Case {
    const char* name;
    fs::path file;
    std::optional<int32_t> code;
    bool opened;
    const char* textStart;  // empty: no box
    // Null means the caption is not checked. In the rows without a box it is not reached, because
    // the loop moves on before comparing it.
    const char16_t* caption;
    uint32_t icon;
  };
  const Case cases[] = {
      {"loaded", good, std::nullopt, true, "", u"", 0},
      {"newer minor format", good, ModelLoadResult::kNewerMinorFormat, true,
       "The file that you are trying to open was created in a newer version", u"File Version Warning", 0},
      {"validity accepted", good, ModelLoadResult::kValidityAccepted, true, "", u"", 0},
      {"empty file", WriteBytes("empty.qdx", ""), std::nullopt, false,
       "This does not appear to be a Vellomar model!", nullptr, 0},
      {"text file", WriteBytes("notes.qdx", "just some notes\n"), std::nullopt, false,
       "This does not appear to be a Vellomar model!", nullptr, 0},
      {"newer program", WriteNewerModel("newer.qdx"), std::nullopt, false,
       "The file you are trying to open was created in a newer version of Vellomar and can't be opened.",
       u"File Version Warning", 0},
      {"integrity", WriteTamperedModel("tampered.qdx"), std::nullopt, false,
       "This model failed file integrity checks and cannot be opened.", u"File Integrity Error",
       mfc::MB_ICONERROR},
      {"damaged", WriteDamagedModel("damaged.qdx"), std::nullopt, false, "Unexpected file format.", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodedDoc doc;
    // Opened before each case so that a failing open has a model, a path and an active model to
    // lose. The code is set only afterwards, so this first open takes the reader's own result.
    ASSERT_TRUE(doc.OnOpenDocument(U(good)));
    const CVellomarModel* before = &doc.GetModel();
    const size_t boxes = backend.MessageBoxes().size();
    doc.code = c.code;
    EXPECT_EQ(doc.OnOpenDocument(U(c.file)), c.opened);
    EXPECT_FALSE(doc.IsModified());
    if (c.opened) {
      EXPECT_EQ(doc.GetModel().GetDescription(), mirova_ustring(u"good")) << "the model is shown";
      EXPECT_EQ(doc.GetPathName(), U(c.file));
      EXPECT_EQ(doc.GetModel().filePath, U(c.file)) << "the model knows where it came from";
    } else {
      // The address and the contents are checked apart: the same object could have been emptied or
      // half overwritten by the failed read.
      EXPECT_EQ(&doc.GetModel(), before) << "a failure keeps the open model";
      EXPECT_EQ(doc.GetModel().GetDescription(), mirova_ustring(u"good")) << "with its contents";
      EXPECT_EQ(doc.GetModel().filePath, U(good));
      EXPECT_EQ(g_activeModel, before);
      EXPECT_EQ(doc.GetPathName(), U(good)) << "and the previous path in place";
    }
    if (std::string(c.textStart).empty()) {
      EXPECT_EQ(backend.MessageBoxes().size(), boxes);
      continue;
    }
    ASSERT_EQ(backend.MessageBoxes().size(), boxes + 1);
    const auto& box = *LastBox();
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with textStart; what follows, such as an update address, is left open.
    EXPECT_EQ(box.text.ToUtf8().rfind(c.textStart, 0), 0u) << box.text.ToUtf8();
    if (c.caption != nullptr) {
      EXPECT_EQ(box.caption, mirova_ustring(c.caption));
    }
    EXPECT_EQ(box.type & mfc::MB_ICONMASK, c.icon);
    EXPECT_EQ(box.type & mfc::MB_TYPEMASK, mfc::MB_OK);
  }
}

// The address comes from the data file's template; with no server named, the
// template's placeholder must not reach the user, and only the sentence that
// would have named the address goes.
TEST_F(ViewerDocTest, VersionMessagesNameTheUpdatePageOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    const char* data;
    const char* url;  // null: no address in the text
    // Entry 0 is the whole text for the newer minor format and entry 1 the one for the newer
    // program, in the order the loop below opens them. Empty leaves the exact wording unchecked.
    std::vector<std::u16string> texts;
  };
  const Case cases[] = {
      {"server named", "{ZR_SERVER}=https://update.test\nSHORT_UPDATE_URL={ZR_SERVER}/get\n",
       "https://update.test/get", {}},
      {"plain address", "SHORT_UPDATE_URL=https://update.test/get\n", "https://update.test/get", {}},
      {"no server, as shipped", "{ZR_SERVER}=\nSHORT_UPDATE_URL={ZR_SERVER}/{KRV_CULTURE}/download\n", nullptr,
       {u"The file that you are trying to open was created in a newer version of Vellomar. If you continue, some "
        u"data may be lost or displayed incorrectly.",
        u"The file you are trying to open was created in a newer version of Vellomar and can't be opened."}},
      {"no address at all", "", nullptr, {}},
  };
  fs::create_directories(dir / "Support");
  utils::SetSupportFolder(U(dir.path()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mirova::testing::WriteFile(dir / "Support" / "Vellomar.dat", c.data));
    // Dropped after the new file is written and before the first open, so that the messages of
    // this row do not come from data loaded for the row before.
    internet::DestroyVellomarDatFile();
    const size_t before = backend.MessageBoxes().size();
    CodedDoc doc;
    doc.code = ModelLoadResult::kNewerMinorFormat;
    ASSERT_TRUE(doc.OnOpenDocument(U(WriteModel("m.qdx", u"m"))));
    // The second open needs the reader's own refusal of the newer file, so the forced code has to
    // go first.
    doc.code.reset();
    ASSERT_FALSE(doc.OnOpenDocument(U(WriteNewerModel("n.qdx"))));
    ASSERT_EQ(backend.MessageBoxes().size(), before + 2);
    for (size_t k = 0; k < 2; ++k) {
      const mirova_ustring& text = backend.MessageBoxes()[before + k].text;
      EXPECT_EQ(text.find(u'{'), mirova_ustring::npos) << text.ToUtf8();
      EXPECT_EQ(text.find(u"%s"), mirova_ustring::npos) << text.ToUtf8();
      if (c.url != nullptr) {
        // The space in front makes sure that the address stands as a word of its own and is not
        // glued to the sentence before it.
        EXPECT_NE(text.find(u" " + mirova_ustring(c.url)), mirova_ustring::npos) << text.ToUtf8();
      } else {
        EXPECT_EQ(text.find(u"download from"), mirova_ustring::npos) << text.ToUtf8();
        EXPECT_EQ(text.find(u"visit"), mirova_ustring::npos) << text.ToUtf8();
        if (!c.texts.empty()) {
          EXPECT_EQ(text, mirova_ustring(c.texts[k]));
        }
      }
    }
  }
  // The support folder and the data file are set through free functions and outlive the fixture,
  // so a later test would otherwise look into this test's folder.
  utils::SetSupportFolder({});
  internet::DestroyVellomarDatFile();
}

// The document keeps the model and leaves the telling to the application,
// which has every way of opening in one place; it keeps why the file could
// not be read, and forgets it with the next open that reads.
TEST_F(ViewerDocTest, AFileThatCannotBeOpenedKeepsTheModelAndItsReasonForTheCaller) {
  CodedDoc doc;
  const fs::path kept = WriteModel("m.qdx", u"kept");
  ASSERT_TRUE(doc.OnOpenDocument(U(kept)));
  fs::create_directories(dir / "folder.qdx");
  for (const auto& [path, error] : {std::pair{dir / "absent.qdx", ENOENT}, std::pair{dir / "folder.qdx", EISDIR}}) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(doc.OnOpenDocument(U(path)));
    EXPECT_TRUE(backend.MessageBoxes().empty());
    // Asked of the class and not of the document, so the reason is shared by all documents and
    // belongs to the latest open, whichever document made it.
    EXPECT_EQ(CViewerDoc::LastUnreadableError(), error);
    EXPECT_TRUE(CViewerDoc::LastToldFailure().empty());
    EXPECT_EQ(doc.GetModel().GetDescription(), mirova_ustring(u"kept"));
    EXPECT_EQ(doc.GetPathName(), U(kept));
  }
  ASSERT_TRUE(doc.OnOpenDocument(U(kept)));
  EXPECT_EQ(CViewerDoc::LastUnreadableError(), 0);
}

// The scene notices as they were posted: the scenes may be gone by the time
// the test looks.
class SceneNotices : public IObserver {
 public:
  SceneNotices() {
    CNotificationCenter::GetInstance().AddObserver(kPageNotification, this);
    CNotificationCenter::GetInstance().AddObserver(geoutils::kResynchUINotification, this);
  }
  // The centre was given a plain pointer to this object, so it has to be taken off before the
  // object goes; a later notice would otherwise reach a dead observer.
  ~SceneNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void* payload) override {
    // Compared as text, not by address. The payload is cast only for page notices, as the resynch
    // notice does not promise a PageNotification.
    if (std::string(name) != kPageNotification) {
      seen.push_back("resynch");
      return;
    }
    const auto* notice = static_cast<const PageNotification*>(payload);
    // Written as code, colon and page name: code 0 for the page Front gives "0:Front", and a
    // notice without a page gives "5:".
    seen.push_back(std::to_string(notice->code) + ":" +
                   (notice->page != nullptr ? notice->page->GetName().ToUtf8() : std::string()));
  }
  std::vector<std::string> seen;
};

TEST_F(ViewerDocTest, ScenesAreAnnouncedWithTheSelectedOne) {
  SceneNotices notices;
  CodedDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(U(WriteModel("plain.qdx", u"plain"))));
  EXPECT_EQ(notices.seen, (std::vector<std::string>{"5:", "resynch"})) << "the tabs start over, empty";

  const fs::path scenes = WriteModel("scenes.qdx", u"scenes", {u"Front", u"Back"});
  notices.seen.clear();
  ASSERT_TRUE(doc.OnOpenDocument(U(scenes)));
  // Asserted because the iterators and indexes below rely on it: three notices are read from the
  // front and two from the back. Whatever comes between them is left open.
  ASSERT_GE(notices.seen.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(notices.seen.begin(), notices.seen.begin() + 3),
            (std::vector<std::string>{"5:", "0:Front", "0:Back"}))
      << "the new model's scenes, announced once it is the document's";
  EXPECT_EQ(notices.seen[notices.seen.size() - 2], "3:Back") << "the selected scene, announced again";
  EXPECT_EQ(notices.seen.back(), "resynch");
}

TEST_F(ViewerDocTest, NewEmptiesAndClosingRemovesToolsFirst) {
  mirova::testing::ToolLog tools;  // outlives the document, whose tools write into it
  CodedDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument(U(WriteModel("m.qdx", u"m"))));
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_TRUE(doc.GetPathName().empty());
  EXPECT_TRUE(doc.GetModel().GetDescription().empty());
  EXPECT_EQ(g_activeModel, &doc.GetModel());
  mfc::CCmdUI sendMail(CViewerDoc::kSendMailCommand);
  // With false, MFC does not disable a command that lacks a handler, so the disabled state checked
  // next has to come from the document's own update handler.
  EXPECT_TRUE(sendMail.DoUpdate(&doc, false));
  EXPECT_FALSE(sendMail.IsEnabled()) << "no mail on this desktop";

  ASSERT_TRUE(doc.GetToolManager().PushTool(new mirova::testing::ScriptedTool(tools, "t"), 1, false));
  // Made after the push, so the log holds only what closing posts.
  NoticeLog log({kToolNotification});
  doc.OnCloseDocument();
  EXPECT_EQ(doc.toolsAtFrameworkClear, 0) << "no tool is left when the framework empties the document";
  EXPECT_EQ(log.ToolReasons(), std::vector<int>{2});
}

}  // namespace
}  // namespace mirova::viewer
