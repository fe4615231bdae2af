// The viewer's costs: loading a full file, one pass of the key loop, and
// the bytes the terminal receives for a key.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.hpp"
#include "platform/screenwriter.hpp"
#include "viewer/session.hpp"

namespace {

using namespace psri;

// A review that fills the text buffer: 105 rows of mixed text.
std::string fullreview() {
  std::string file = "087.50910 68.5" "1507140310" "Bench Critic\x13" "Bench Quest\x13";
  const std::string words = "The Quick brown fox, 42 times over; jumps LAZY dogs! ";
  for (int row = 0; file.size() < 20000; ++row) {
    std::string line;
    while (line.size() < 70) line += words;
    line.resize(70 + static_cast<std::size_t>(row % 6));
    file += line + "\r\n";
  }
  return file;
}

const std::string& review() {
  static const std::string file = fullreview();
  return file;
}

Session session;

void load() {
  session = Session{};
  const std::int16_t h =
      dos::openmemory({reinterpret_cast<const std::uint8_t*>(review().data()), review().size()});
  loadreview(session, h);
  dos::close(h);
}

void BM_LoadFullCapacity(benchmark::State& state) {
  for (auto _ : state) {
    const std::int16_t h =
        dos::openmemory({reinterpret_cast<const std::uint8_t*>(review().data()), review().size()});
    session.revlength = 0;
    session.form = FormBuffer{};
    loadreview(session, h);
    dos::close(h);
    benchmark::DoNotOptimize(session.form.storage.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(review().size()));
  state.counters["rows"] = static_cast<double>(session.revlength / kRowCells);
}
BENCHMARK(BM_LoadFullCapacity);

// One pass: window copy and meter into the emulated screen, then the
// terminal update, alternating Down and Up so that every pass changes.
void BM_KeyLoopPass(benchmark::State& state) {
  load();
  drawscreen(session);
  drawview(session);
  static ScreenWriter writer(ColorMode::kTrueColor);
  static OutputBuffer out;
  writer.invalidate();
  writer.update(session.con, out);
  bool down = true;
  for (auto _ : state) {
    applykey(session, down ? 80 : 72);
    down = !down;
    drawview(session);
    out.clear();
    writer.update(session.con, out);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_KeyLoopPass);

// Bytes sent to the terminal for one key's two codes, from the top of the
// text, in each colour mode.
void terminalbytes(benchmark::State& state, std::uint8_t scancode, bool repaint) {
  const auto mode = static_cast<ColorMode>(state.range(0));
  static OutputBuffer out;
  std::size_t first = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    load();
    drawscreen(session);
    drawview(session);
    ScreenWriter writer(mode);
    out.clear();
    writer.update(session.con, out);
    state.ResumeTiming();
    if (repaint) {
      writer.invalidate();
      out.clear();
      writer.update(session.con, out);
      first = 0;
      total = out.size();
    } else {
      applykey(session, 0);
      drawview(session);
      out.clear();
      writer.update(session.con, out);
      first = out.size();
      applykey(session, scancode);
      drawview(session);
      out.clear();
      writer.update(session.con, out);
      total = first + out.size();
    }
  }
  state.counters["bytes"] = static_cast<double>(total);
  state.counters["first_code_bytes"] = static_cast<double>(first);
}

void BM_TerminalBytesDown(benchmark::State& state) { terminalbytes(state, 80, false); }
void BM_TerminalBytesPgDn(benchmark::State& state) { terminalbytes(state, 81, false); }
void BM_TerminalBytesRepaint(benchmark::State& state) { terminalbytes(state, 0, true); }
// 0 true colour, 1 256 colours, 2 16 colours, 3 8 colours
BENCHMARK(BM_TerminalBytesDown)->DenseRange(0, 3);
BENCHMARK(BM_TerminalBytesPgDn)->DenseRange(0, 3);
BENCHMARK(BM_TerminalBytesRepaint)->DenseRange(0, 3);

}  // namespace
