// How the operator tool's logic asks and tells the operator: message boxes
// with the system's captions and buttons, status texts, file and folder
// dialogs, and the modal waits ("Waiting", "Processing") that drive a request
// from a timer. The window gives the real ones; tests give scripted answers
// (testing/ScriptedPrompt.h). Texts are UTF-8; records and the wire keep CP949
// and are converted where they meet this interface.
//
// Used on the user-interface thread only.
#pragma once
#include <string>

namespace mendrel::pages {

// The button sets and answers of a message box, with the Windows numbers.
enum MessageButtons : int {
  BUTTONS_OK = 0,
  BUTTONS_OK_CANCEL = 1,
  BUTTONS_YES_NO_CANCEL = 3,
  BUTTONS_YES_NO = 4,
  BUTTONS_RETRY_CANCEL = 5,
};
enum MessageAnswer : int { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_RETRY = 4, ANSWER_YES = 6, ANSWER_NO = 7 };

// The end of a modal wait.
enum ModalResult : int { MODAL_RUNNING = 0, MODAL_OK = 1, MODAL_CANCEL = 2 };

// Work done inside a modal wait. The wait calls Tick every `intervalMs` until
// it returns MODAL_OK or MODAL_CANCEL; when the operator cancels (button or
// Esc) the wait ends with MODAL_CANCEL without another tick, and Cancelled is
// called so the work can stop what it started (a worker thread, say).
class IModalWork {
 public:
  virtual ~IModalWork() = default;
  virtual int Tick() = 0;
  virtual void Cancelled() {}
};

// What a modal wait shows: the dialog's caption, its one line of text and the
// caption of its cancel button, with the tick interval.
struct ModalSpec {
  std::string caption;     // "Waiting", "Processing"
  std::string text;        // "Please wait for loading data...", "Please wait..."
  std::string cancelText;  // "Cancel"
  int intervalMs = 20;
};

// A file dialog. `filter` is in the Windows form "Name (*.ext)|*.ext||";
// `defaultExt` has no dot. The chosen path is a local (UTF-8) path.
struct FileDialogSpec {
  bool save = false;  // save dialog (asks before overwriting) or open dialog
  std::string title;  // "" for the default
  std::string filter;
  std::string defaultExt;
  std::string defaultName;  // file name proposed, "" for none
  bool multiple = false;    // open dialog only: several files (ChooseFiles)
};

class IToolPrompt {
 public:
  virtual ~IToolPrompt() = default;
  // A modal message box; returns the MessageAnswer of the button pressed.
  virtual int MessageBox(const std::string& text, const std::string& caption, int buttons) = 0;
  // A status text in the main frame's status bar, shown for five seconds.
  virtual void StatusText(const std::string& text) = 0;
  // One file; "" when the operator cancelled.
  virtual std::string ChooseFile(const FileDialogSpec& spec) = 0;
  // A folder; "" when the operator cancelled.
  virtual std::string ChooseFolder(const std::string& title, const std::string& start) = 0;
  // Runs `work` inside a modal wait until it ends; returns MODAL_OK or MODAL_CANCEL.
  virtual int RunModal(const ModalSpec& spec, IModalWork& work) = 0;
};

}  // namespace mendrel::pages
