// Integer expressions of "Control" rows and the page's Evaluate button:
// tokenizer, shunting-yard conversion to postfix in the token queue, and the
// evaluator whose variables are the engine's handles. Also the operator-word
// conditions of "IF" and the data-control commands.
#include <climits>
#include <cstring>

#include "ScenarioText.h"
#include "mendrel/scenario/Scenario.h"

namespace mendrel {

namespace {

enum TokenType : uint8_t {
  TOKEN_END = 0,
  TOKEN_NUMBER = 1,
  TOKEN_NAME = 2,
  TOKEN_OPERATOR = 3,
};

#pragma pack(push, 1)
// Number tokens keep their value in number and carry no data. Names carry their text with its
// terminating zero. Operators keep their code in number and carry their OPERATOR_PRIORITY row.
struct TOKEN_HEADER {
  uint16_t length;  // 0  bytes of data after the header
  uint8_t type;     // 2  TokenType
  uint8_t zero;     // 3
  int32_t number;   // 4
};
#pragma pack(pop)
static_assert(sizeof(TOKEN_HEADER) == 8, "a token header is 8 bytes");

// Plain ASCII ranges, independent of the locale: bytes above 0x7F are not letters, and an
// underscore ends a name.
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A name longer than this cannot be a handle name anyway.
constexpr size_t kMaxTokenText = 255;

}  // namespace

// Room for header and data is checked together, so a token is never queued by half; a header
// without its data would make the reader take later bytes for the wrong thing.
bool CScenario::PushToken(uint8_t type, int32_t number, const void* data, uint16_t length) {
  if (m_Tokens.GetEmptySize() < sizeof(TOKEN_HEADER) + length) return false;
  TOKEN_HEADER header{length, type, 0, number};
  m_Tokens.Push(&header, sizeof(header));
  if (length != 0) m_Tokens.Push(data, length);
  return true;
}

// On failure the tokens already queued stay there without an end token. Evaluate relies on this
// and still runs the later stages.
bool CScenario::Tokenize(const char* text) {
  m_Tokens.ClearAll();
  if (text == nullptr) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    unsigned char c = *p;
    if (c == 0) return PushToken(TOKEN_END, 0, nullptr, 0);
    if (IsSpaceChar(static_cast<char>(c))) {
      ++p;
    } else if (IsLetter(c)) {
      char name[kMaxTokenText + 1];
      size_t n = 0;
      while (IsLetter(*p) || IsDigit(*p)) {
        // Letters beyond the limit are consumed but not stored, so an overlong name remains one
        // token.
        if (n < kMaxTokenText) name[n++] = static_cast<char>(*p);
        ++p;
      }
      name[n] = 0;
      // The length includes the terminating zero, so the evaluator can use the data as a string;
      // at most 256 bytes, it just fits the data buffers of the later passes.
      if (!PushToken(TOKEN_NAME, 0, name, static_cast<uint16_t>(n + 1))) return false;
    } else if (IsDigit(c)) {
      int64_t v = 0;
      while (IsDigit(*p)) {
        // Digits stop counting once the value exceeds INT32_MAX, so the 64-bit sum cannot
        // overflow. For 99999999999 it stops at 9999999999 and is then cut to 2147483647.
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
        ++p;
      }
      if (v > INT32_MAX) v = INT32_MAX;
      if (!PushToken(TOKEN_NUMBER, static_cast<int32_t>(v), nullptr, 0)) return false;
    } else if (IsOperatorChar(c)) {
      char sign[kMaxTokenText + 1];
      size_t n = 0;
      sign[n++] = static_cast<char>(*p++);
      // Only following "=" characters join a sign, so ">=" is read whole. The result must be in
      // OperatorKeyList, or tokenizing stops.
      while (*p == '=') {
        if (n < kMaxTokenText) sign[n++] = '=';
        ++p;
      }
      sign[n] = 0;
      int32_t op = FindKey(OperatorKeyList, sign);
      if (op == -1) return false;
      const OPERATOR_PRIORITY* row = FindOperatorPriority(op);
      if (row == nullptr) return false;
      if (!PushToken(TOKEN_OPERATOR, op, row, sizeof(*row))) return false;
    } else {
      return false;
    }
  }
}

// Operands go straight to the output and operators wait on a stack until one that binds no tighter
// arrives, so "a + 1" leaves as a, 1, +. Each token carries its own priority row, so no lookup is
// needed here.
bool CScenario::ToPostfix() {
  OPERATOR_PRIORITY stack[kScenarioExpressionStackSize];
  int top = 0;
  // The bottom entry is never emitted: the loops below stop at top 1. It takes one place, leaving
  // the stack size minus one for pending operators.
  stack[top++] = *FindOperatorPriority(OP_BOTTOM);
  // The output goes to the end of the same queue, so only the bytes queued
  // before the pass are input.
  uint32_t input = m_Tokens.GetCurrentSize();
  bool ok = true;
  auto emitOperator = [&](const OPERATOR_PRIORITY& row) {
    if (!PushToken(TOKEN_OPERATOR, row.op, &row, sizeof(row))) ok = false;
  };
  for (;;) {
    TOKEN_HEADER header;
    if (input < sizeof(header) || !m_Tokens.Pull(&header, sizeof(header), 1)) break;
    input -= sizeof(header);
    char data[kMaxTokenText + 1];
    if (header.length > input || header.length > sizeof(data)) {
      ok = false;
      break;
    }
    if (header.length != 0) m_Tokens.Pull(data, header.length, 1);
    input -= header.length;
    if (header.type == TOKEN_END) break;
    if (header.type == TOKEN_NUMBER || header.type == TOKEN_NAME) {
      if (!PushToken(header.type, header.number, data, header.length)) ok = false;
      continue;
    }
    OPERATOR_PRIORITY incoming;
    std::memcpy(&incoming, data, sizeof(incoming));
    // Operators since the last "(" are emitted now, which makes the bracketed part a finished
    // operand. Neither bracket reaches the output.
    if (incoming.op == OP_CLOSE) {
      while (top > 1 && stack[top - 1].op != OP_OPEN) emitOperator(stack[--top]);
      if (top > 1) --top;  // the matching "(" is dropped
      continue;
    }
    while (top > 1 && stack[top - 1].inStack <= incoming.incoming) emitOperator(stack[--top]);
    // By this point pending operators whose inStack value is no greater than the new one's
    // incoming value have been emitted, so smaller numbers bind tighter. Checking here, after
    // those pops, refuses only a stack that is still full.
    if (top >= kScenarioExpressionStackSize) {  // more pending operators than the stack holds
      ok = false;
      break;
    }
    stack[top++] = incoming;
  }
  // Whatever input is left (a stack overflow above) is dropped with the pass.
  if (input != 0) m_Tokens.Pull(nullptr, input, 1);
  while (top > 1) emitOperator(stack[--top]);
  if (!PushToken(TOKEN_END, 0, nullptr, 0)) ok = false;
  return ok;
}

// Runs the postfix queue on a value stack. Names are pushed as handle pointers, not values, so an
// assignment can write through them: x, 5, = stores 5 in x and pushes the plain number 5 for any
// outer operator.
int32_t CScenario::EvaluatePostfix() {
  struct Value {
    int32_t kind;  // 0 number, 1 variable
    int32_t number;
    SCENARIO_HANDLE* variable;
    // A variable is read when its operator runs, so an assignment made earlier in the same
    // expression is already visible.
    int32_t Get() const { return kind == 1 ? variable->value : number; }
  };
  Value stack[kScenarioExpressionStackSize];
  int top = 0;
  for (;;) {
    TOKEN_HEADER header;
    if (!m_Tokens.Pull(&header, sizeof(header), 1)) break;
    char data[kMaxTokenText + 1] = {};
    if (header.length > sizeof(data) || !m_Tokens.Pull(data, header.length, 1)) {
      m_bEvalFault = true;
      break;
    }
    if (header.type == TOKEN_END) break;
    if (header.type == TOKEN_NUMBER || header.type == TOKEN_NAME) {
      if (top >= kScenarioExpressionStackSize) {
        m_bEvalFault = true;
        break;
      }
      if (header.type == TOKEN_NUMBER) {
        stack[top++] = Value{0, header.number, nullptr};
        continue;
      }
      data[sizeof(data) - 1] = 0;
      SCENARIO_HANDLE* handle = FindHandle(data);
      // An unknown name does not set the fault flag: the whole expression just counts as 0, which
      // a conditional jump treats as false.
      if (handle == nullptr) {
        Print("Not found Variable. (%s)\n", data);
        m_Tokens.ClearAll();
        return 0;
      }
      stack[top++] = Value{1, 0, handle};
      continue;
    }
    // A minus sign before a single number also ends here, since it becomes 5, - in postfix with
    // only one operand on the stack.
    if (top < 2) {  // an operator without two operands
      m_bEvalFault = true;
      break;
    }
    // The right operand was pushed last and comes off first; swapping these two lines would turn 7
    // - 2 into 2 - 7.
    Value right = stack[--top];
    Value left = stack[--top];
    const int32_t l = left.Get(), r = right.Get();
    const auto ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
    int32_t result = 0;
    switch (header.number) {
      case OP_GREATER: result = l > r; break;
      case OP_LESS: result = l < r; break;
      case OP_GREATER_EQUAL: result = l >= r; break;
      case OP_LESS_EQUAL: result = l <= r; break;
      case OP_EQUAL: result = l == r; break;
      case OP_NOT_EQUAL:
      case OP_DIFFERENT: result = l != r; break;
      case OP_ASSIGN:
        // Results are pushed as plain numbers, so only a name can be assigned to, not the outcome
        // of another operator.
        if (left.kind != 1) {
          m_bEvalFault = true;
          break;
        }
        left.variable->value = r;
        result = r;
        break;
      // 32-bit arithmetic that wraps, as the machine's did.
      case OP_PLUS: result = static_cast<int32_t>(ul + ur); break;
      case OP_MINUS: result = static_cast<int32_t>(ul - ur); break;
      case OP_MULTIPLY: result = static_cast<int32_t>(ul * ur); break;
      case OP_DIVIDE:
        // Both cases are undefined in C++, the second because 2147483648 does not fit in 32 bits,
        // so they become faults before the division.
        if (r == 0 || (l == INT32_MIN && r == -1)) {
          m_bEvalFault = true;
          break;
        }
        result = l / r;
        break;
      // Both sides have been evaluated by now, so there is no short circuit: an assignment on the
      // right takes place even when the left decides the result.
      case OP_OR: result = (l != 0 || r != 0); break;
      case OP_AND: result = (l != 0 && r != 0); break;
      default:  // a "(" left unmatched
        m_bEvalFault = true;
        break;
    }
    // The breaks above leave only the switch; this one leaves the loop before a result is pushed
    // for a failed operator.
    if (m_bEvalFault) break;
    stack[top++] = Value{0, result, nullptr};
  }
  m_Tokens.ClearAll();
  if (m_bEvalFault || top == 0) return 0;
  return stack[top - 1].Get();
}

// Zero is returned both for a true zero and for a failure, so callers must look at m_bEvalFault,
// which is reset on each call.
int32_t CScenario::Evaluate(const char* text) {
  m_bEvalFault = false;
  // The stages run whatever the tokenizer says: a partial queue evaluates as
  // far as it goes.
  Tokenize(text);
  if (!ToPostfix()) m_bEvalFault = true;
  int32_t result = EvaluatePostfix();
  if (m_bEvalFault) {
    Print("Pasing Failed : %s\n", text ? text : "");
    return 0;
  }
  return result;
}

// A faulty expression pauses instead of advancing. For a conditional jump, 0 goes to the row's
// label and any other value moves on to the next row, the start of the If or While body.
void CScenario::ExecuteControl(const COMPILED_ROW* row) {
  switch (row->command) {
    case CTRL_EXPRESSION:
      Evaluate(row->argument);
      if (m_bEvalFault)
        Pause();
      else
        Advance();
      break;
    case CTRL_JUMP_IF_FALSE: {
      int32_t value = Evaluate(row->argument);
      if (m_bEvalFault)
        Pause();
      else if (value == 0)
        SeqGoto(row->label);
      else
        Advance();
      break;
    }
    default: break;
  }
}

// On false, out is left untouched: it is written only once the operator is known and, for a range,
// the bounds have been read.
bool CScenario::CompileCondition(const char* opWord, const char* valueWord, CONTROL_COMMAND* out) {
  if (opWord == nullptr || out == nullptr) return false;
  static const struct {
    const char* word;
    uint32_t op;
  } kOps[] = {{">", 1}, {"<", 2}, {"==", 5}, {">=", 3}, {"<=", 4}, {"!=", 6}};
  for (const auto& k : kOps) {
    if (std::strcmp(opWord, k.word) != 0) continue;
    int32_t value = FindSwitch(valueWord);
    // A switch lookup that gives zero or less is not accepted, and the word is read as an integer
    // instead.
    if (value <= 0) value = ReadInt(valueWord);
    out->op = k.op;
    out->value = value;
    out->value2 = 0;
    return true;
  }
  // Here "<>" means a range, not inequality, and is the only operator to fill value2.
  if (std::strcmp(opWord, "<>") == 0) {
    int32_t low = 0, high = 0;
    if (valueWord == nullptr || ScanRange(valueWord, low, high) == 0) return false;
    out->op = 7;
    out->value = low;
    out->value2 = high;
    return true;
  }
  return false;
}

}  // namespace mendrel
