/*
 * Edits a list of fixed-size script rows, loads and saves them as .sct files, and runs them in
 * engine 0 of a manager that the page owns. Output comes back through PostScenarioOutput, which
 * queues it under a lock and wakes the page; DrainOutput then moves it into the output pane and
 * the current line. The lock covers only the queue, the count of dropped lines and the late
 * question, so the rows and the shown text belong to the page's own thread. OnInitDialog must
 * succeed before the engine commands have any effect.
 */
#include "mendrel/pages/ScenarioPageLogic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mendrel/scenario/ScenarioRowView.h"
#include "mendrel/scenario/ScenarioTables.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace mendrel::pages {
namespace {

// Does not own the manager. It is set by OnInitDialog, reset by the page's destructor, and null
// when no page has one running.
CScenarioManager* g_pScenarioManager = nullptr;

// Posts held for the page; an engine in a tight loop cannot make the queue
// grow without bound while the window is busy.
constexpr size_t kMaxQueuedPosts = 10000;

const char* const kFilter = "Scenario Files (*.sct)|*.sct||";

std::string ToUtf8(std::string_view cp949) { return platform::Cp949ToUtf8(cp949); }

}  // namespace

CScenarioManager* TheScenarioManager() { return g_pScenarioManager; }

// Returns an empty string for a well-formed file and otherwise the text to show.
std::string CheckScenarioFile(std::string_view bytes) {
  const size_t header = sizeof(SCENARIO_FILE_HEADER);
  if (bytes.size() < header)
    return "The file is too short for a scenario file (" + std::to_string(bytes.size()) + " bytes).";
  if (bytes[0] != 'S' || bytes[1] != 'C') return "The file is not a scenario file: it does not begin with \"SC\".";
  // The length test above must come first, or this unsigned subtraction would wrap. A header alone
  // passes as a script with no rows; a header, two rows and 5 more bytes gives 5 and is refused.
  size_t rest = (bytes.size() - header) % sizeof(SCENARIO_ROW);
  if (rest != 0)
    return "The file is damaged: " + std::to_string(rest) + " bytes after the last whole row of " +
           std::to_string(sizeof(SCENARIO_ROW)) + " bytes.";
  return std::string();
}

CScenarioPageLogic::CScenarioPageLogic(IToolPrompt& prompt, IScenarioClock* clock, IScenarioRandom* random)
    : m_Prompt(prompt), m_pClock(clock), m_pRandom(random) {}

CScenarioPageLogic::~CScenarioPageLogic() {
  if (m_pManager) {
    // The manager posts its output to this page, so it is shut down while the queue and its lock
    // still exist. The global pointer is cleared only if it still names this manager and not that
    // of another page.
    m_pManager->Shutdown();
    if (g_pScenarioManager == m_pManager.get()) g_pScenarioManager = nullptr;
    m_pManager.reset();
  }
}

bool CScenarioPageLogic::OnInitDialog() {
  auto manager = std::make_unique<CScenarioManager>(m_pClock, m_pRandom);
  // Started while still a local, so a non-null m_pManager always means a started one.
  if (!manager->Start(kChildSlots, this, WM_SCENARIO_OUTPUT)) {
    m_Prompt.MessageBox("Cannot initialize Scenario.", "Fatal error", BUTTONS_OK);
    // Without a manager the page has nothing to run; said once more as the
    // tool always did.
    m_Prompt.MessageBox("Cannot initialize Scenario.", "Fatal error", BUTTONS_OK);
    return false;
  }
  m_pManager = std::move(manager);
  g_pScenarioManager = m_pManager.get();
  return true;
}

void CScenarioPageLogic::PostScenarioOutput(uint32_t, uint32_t code, std::string text) {
  bool first;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_Queue.size() >= kMaxQueuedPosts) {
      // Told at the next drain; the newest question still reaches the
      // current-line edit.
      if (code == SCENARIO_OUTPUT_LINE)
        ++m_nDroppedLines;
      else if (code == SCENARIO_OUTPUT_QUESTION)
        m_LateQuestion = Post{code, std::move(text)};
      return;
    }
    // Of three posts made before a drain, only the first finds the queue empty and wakes the page.
    // The call is made after the lock is released, so a callback that drains at once can take it.
    first = m_Queue.empty();
    m_Queue.push_back(Post{code, std::move(text)});
  }
  // One wake-up per batch: the page drains everything that came meanwhile.
  if (first && m_Notify) m_Notify();
}

bool CScenarioPageLogic::DrainOutput() {
  std::vector<Post> posts;
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    // Takes the whole batch in one step, so that posting threads do not wait while the text is
    // converted and appended.
    posts.swap(m_Queue);
    dropped = m_nDroppedLines;
    m_nDroppedLines = 0;
    if (m_LateQuestion) {
      // Goes to the end because it came after the posts that filled the queue, and the last
      // question is the one that stays as the current line.
      posts.push_back(std::move(*m_LateQuestion));
      m_LateQuestion.reset();
    }
  }
  for (const Post& p : posts) {
    if (p.code == SCENARIO_OUTPUT_QUESTION)
      m_CurrentLine = ToUtf8(p.text);
    else if (p.code == SCENARIO_OUTPUT_LINE)
      m_Output.Append(ToUtf8(p.text));
  }
  if (dropped) {
    // The note gets a line of its own: a newline goes first only if the pane holds text that does
    // not end with one.
    const std::string& shown = m_Output.Text();
    m_Output.Append(std::string(!shown.empty() && shown.back() != '\n' ? "\n" : "") + "(" + std::to_string(dropped) +
                    (dropped == 1 ? " line" : " lines") +
                    " of output dropped: they came faster than the page could show them)\n");
  }
  return !posts.empty() || dropped;
}

bool CScenarioPageLogic::IsEventOnPending() const { return m_pManager && m_pManager->IsEventOn(); }

// Null for a number outside the rows, including the extra line for adding. The pointer holds only
// until rows are added or removed.
SCENARIO_ROW* CScenarioPageLogic::RowOf(int item) {
  return item >= 0 && item < static_cast<int>(m_Rows.size()) ? &m_Rows[static_cast<size_t>(item)] : nullptr;
}

const SCENARIO_ROW* CScenarioPageLogic::RowOf(int item) const {
  return item >= 0 && item < static_cast<int>(m_Rows.size()) ? &m_Rows[static_cast<size_t>(item)] : nullptr;
}

std::string CScenarioPageLogic::ItemText(int item, int column) {
  SCENARIO_ROW* row = RowOf(item);
  if (row == nullptr) return IsAddListItem(item) && column == SCENARIO_COLUMN_NUM ? kAddListText : "";
  // A row whose sequence is still 0 shows the empty-item text in place of its number.
  if (column == SCENARIO_COLUMN_NUM) return row->sequence == 0 ? kEmptyItemText : std::to_string(item);
  // Showing a row may also change it, clearing fields its keyword does not use, which is why this
  // method is not const.
  ScenarioRowText text = ShowScenarioRow(*row);
  if (!text.shown) return "";
  switch (column) {
    case SCENARIO_COLUMN_SEQ: return text.sequence;
    case SCENARIO_COLUMN_COMMAND: return text.command;
    case SCENARIO_COLUMN_ARGUMENT: return ToUtf8(text.argument);
    default: return "";
  }
}

std::string CScenarioPageLogic::ToolTip(int item) const {
  const char* tip = ScenarioRowToolTip(RowOf(item));
  return tip ? tip : "";
}

CScenarioPageLogic::CellEditor CScenarioPageLogic::BeginEdit(int item, int column) {
  CellEditor editor;
  if (item < 0 || item >= ItemCount()) return editor;
  SCENARIO_ROW* row = RowOf(item);
  // On the add line row is null. The command and argument cases below use row without a test and
  // rely on this call to refuse those columns there.
  if (!IsScenarioCellEditable(row, column)) return editor;
  if (row) ShowScenarioRow(*row);  // the row as shown: a keyword's unused fields are cleared
  auto fill = [&](const SEQ_KEYWORD* table, int32_t current) {
    editor.kind = EDITOR_COMBO;
    for (const SEQ_KEYWORD* k = table; k->code != 0; ++k) {
      // The index is taken before the entry is appended, so the current size is the place it will
      // get. If no code matches, the default selection stays. The table ends at code 0.
      if (k->code == current) editor.selected = static_cast<int>(editor.entries.size());
      editor.entries.emplace_back(k->name, k->code);
    }
  };
  switch (column) {
    case SCENARIO_COLUMN_SEQ:
      fill(SequenceKeyTable, row ? row->sequence : 0);
      editor.dropDown = row == nullptr;
      break;
    case SCENARIO_COLUMN_COMMAND:
      if (row->sequence == SEQ_SET) {
        editor.kind = EDITOR_COMBO;
        for (int i = 0; i < kScenarioCommandCount; ++i) {
          const SCENARIO_COMMAND& c = ScenarioCommandTable[i];
          if (c.code == row->command) editor.selected = i;
          editor.entries.emplace_back(c.name, c.code);
        }
      } else if (row->sequence == SEQ_CONTROL) {
        // For a sequence other than SEQ_SET and SEQ_CONTROL the editor goes back as it was
        // created, without entries.
        fill(ControlKeyTable, row->command);
      }
      break;
    case SCENARIO_COLUMN_ARGUMENT:
      editor.kind = EDITOR_TEXT;
      editor.text = ToUtf8(platform::FieldText(row->argument, sizeof row->argument));
      break;
    default: break;
  }
  return editor;
}

void CScenarioPageLogic::EndEdit(int item, int column, const char* text, int code) {
  if (text == nullptr || item < 0 || item >= ItemCount()) return;
  // Tested before the add line is turned into a row; a wrong column would otherwise leave an empty
  // row behind.
  if (column < SCENARIO_COLUMN_SEQ || column > SCENARIO_COLUMN_ARGUMENT) return;
  SCENARIO_ROW* row = RowOf(item);
  if (row == nullptr) {
    SCENARIO_ROW fresh;
    std::memset(&fresh, 0, sizeof fresh);
    m_Rows.push_back(fresh);
    // Fetched after push_back, which may move the rows in memory.
    row = &m_Rows.back();
  }
  switch (column) {
    case SCENARIO_COLUMN_SEQ: row->sequence = code; break;
    case SCENARIO_COLUMN_COMMAND: row->command = code; break;
    case SCENARIO_COLUMN_ARGUMENT: {
      std::string cp = platform::Utf8ToCp949(text);
      // The whole field is cleared first, since rows are saved as raw bytes: without this, a short
      // argument written over a longer one could leave the old tail in the file.
      std::memset(row->argument, 0, sizeof row->argument);
      platform::CopyCp949(row->argument, sizeof row->argument, cp);
      break;
    }
  }
  ShowScenarioRow(*row);
}

// A number below 0 or past the end appends. With three rows, 1 makes the new row number 1, and 7
// makes it number 3.
void CScenarioPageLogic::InsertEmptyRow(int beforeItem) {
  SCENARIO_ROW fresh;
  std::memset(&fresh, 0, sizeof fresh);
  size_t at =
      beforeItem < 0 || beforeItem > static_cast<int>(m_Rows.size()) ? m_Rows.size() : static_cast<size_t>(beforeItem);
  m_Rows.insert(m_Rows.begin() + static_cast<long>(at), fresh);
}

void CScenarioPageLogic::DeleteItems(std::vector<int> items) {
  std::sort(items.begin(), items.end());
  // Without this a number given twice would take a neighbour with it: for 2 and 2, the second
  // erase would hit what was row 3.
  items.erase(std::unique(items.begin(), items.end()), items.end());
  // From the bottom up, so the numbers of the rest stay right.
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (RowOf(*it)) m_Rows.erase(m_Rows.begin() + *it);
}

std::string CScenarioPageLogic::CopyItems(const std::vector<int>& items) const {
  std::vector<int> sorted = items;
  // Rows are copied in list order, whatever the order in which they were selected.
  std::sort(sorted.begin(), sorted.end());
  std::vector<SCENARIO_ROW> rows;
  for (int i : sorted)
    if (const SCENARIO_ROW* r = RowOf(i)) rows.push_back(*r);
  return ToUtf8(CopyScenarioRows(rows));
}

void CScenarioPageLogic::Paste(std::string_view text, int beforeItem) {
  std::vector<SCENARIO_ROW> rows = PasteScenarioRows(platform::Utf8ToCp949(text));
  // The add line has no row, so pasting there appends.
  size_t at = RowOf(beforeItem) ? static_cast<size_t>(beforeItem) : m_Rows.size();
  m_Rows.insert(m_Rows.begin() + static_cast<long>(at), rows.begin(), rows.end());
}

// Run, pause, stop and next all address engine 0, the one OnSimulation loads.
void CScenarioPageLogic::OnStart() {
  if (m_pManager) m_pManager->SetEngineState(0, CModule::STATE_RUN);
}
void CScenarioPageLogic::OnPause() {
  if (m_pManager) m_pManager->SetEngineState(0, CModule::STATE_PAUSE);
}
void CScenarioPageLogic::OnStop() {
  if (m_pManager) m_pManager->SetEngineState(0, CModule::STATE_STOP);
}
void CScenarioPageLogic::OnNext() {
  if (m_pManager) m_pManager->SkipDelay(0);
}
void CScenarioPageLogic::OnEventOn() {
  if (m_pManager) m_pManager->SetEventOn();
}

void CScenarioPageLogic::OnSimulation() {
  if (!m_pManager || m_Rows.empty()) return;
  CScenarioManager::LoadRefusal why = CScenarioManager::LOAD_OK;
  uint32_t mode = onlyCheckParsing ? static_cast<uint32_t>(SCENARIO_MODE_CHECK_PARSING) : 0u;
  // The mode goes in with the rows, so a parse-only run never runs a row.
  if (!m_pManager->LoadScenario(0, m_Rows.data(), static_cast<uint32_t>(m_Rows.size() * sizeof(SCENARIO_ROW)),
                                kEngineName, mode, &why)) {
    // Only an occupied engine gets a message, as the operator can free it with OnClear; other
    // refusals end quietly.
    if (why == CScenarioManager::LOAD_OCCUPIED)
      m_Prompt.MessageBox("Already load scenario. Must be clear.", "", BUTTONS_OK);
  }
}

void CScenarioPageLogic::OnClear() {
  if (m_pManager) m_pManager->UnloadScenario(0);
  // Lines the engine wrote before it was unloaded go with the pane.
  DrainOutput();
  // Empties the pane only; a question among the drained posts still becomes the current line.
  m_Output.Clear();
}

void CScenarioPageLogic::OnNew() { m_Rows.clear(); }

void CScenarioPageLogic::ReplaceRows(std::vector<SCENARIO_ROW> rows, const ScenarioHeaderBlock& block) {
  m_Rows = std::move(rows);
  // Kept beside the rows because SaveFile writes it back with them.
  m_Header = block;
}

bool CScenarioPageLogic::LoadFile(const std::string& path) {
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) {
    m_Prompt.MessageBox("Cannot read the file " + path + ".", "Failed", BUTTONS_OK);
    return false;
  }
  // The whole file is checked before the list is touched: a damaged file
  // leaves the script being edited as it was.
  std::string why = CheckScenarioFile(bytes);
  if (!why.empty()) {
    m_Prompt.MessageBox(why, "Failed", BUTTONS_OK);
    return false;
  }
  std::vector<SCENARIO_ROW> rows;
  ScenarioHeaderBlock block;
  // Parses into locals, so a failure here also leaves the rows and header as they were.
  if (!ParseScenarioFile(bytes, rows, block)) return false;
  ReplaceRows(std::move(rows), block);
  return true;
}

bool CScenarioPageLogic::SaveFile(const std::string& path) {
  if (m_Rows.empty()) return false;
  if (!WriteScenarioFile(path, m_Rows, m_Header)) {
    m_Prompt.MessageBox("Save failed.", "Failed", BUTTONS_OK);
    return false;
  }
  return true;
}

void CScenarioPageLogic::OnLoad() {
  FileDialogSpec spec;
  spec.save = false;
  spec.title = "Scenario Load";
  spec.filter = kFilter;
  spec.defaultExt = "sct";
  std::string path = m_Prompt.ChooseFile(spec);
  if (!path.empty()) LoadFile(path);
}

void CScenarioPageLogic::OnSave() {
  // Asked before the dialog, so the operator does not choose a name for a script with nothing to
  // save.
  if (m_Rows.empty()) return;
  FileDialogSpec spec;
  spec.save = true;
  spec.title = "Scenario Save";
  spec.filter = kFilter;
  spec.defaultExt = "sct";
  std::string path = m_Prompt.ChooseFile(spec);
  if (!path.empty()) SaveFile(path);
}

void CScenarioPageLogic::OnDropFile(const std::string& path) {
  // The length test also protects substr: for a path shorter than 4 the subtraction would wrap and
  // substr would throw. Case does not matter, so "a.SCT" is loaded, and other files are ignored.
  if (path.size() >= 4 && platform::CompareNoCase(std::string_view(path).substr(path.size() - 4), ".sct") == 0)
    LoadFile(path);
}

void CScenarioPageLogic::OnEvaluate(const std::string& expression) {
  if (!m_pManager) return;
  int32_t result = 0;
  std::string text = platform::Utf8ToCp949(expression);
  if (!m_pManager->Evaluate(kEngineName, text.c_str(), &result)) return;
  // Large enough for the label of 8 characters, a 32-bit number of at most 11 with its sign, and
  // the terminator.
  char shown[32];
  std::snprintf(shown, sizeof shown, "Result: %d", result);
  m_Prompt.MessageBox(shown, "Result", BUTTONS_OK);
}

}  // namespace mendrel::pages
