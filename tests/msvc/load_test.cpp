// Loads and unloads OrboDaredi.dll at run time, as a plug-in host does, with
// threads of the host alive across the load and the unload and a timer still
// running at the unload: every load starts with empty registries, every
// report reaches the host's sink, and the DLL really leaves the process.
// Linked with OssirU's import library only (the channel outlives the loads).
#include <OrboDaredi/OssirU.h>

#include <stdint.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "HostChecks.h"

namespace {

class CQVMess;
typedef CQVMess*(__stdcall* StartFn)(QVULONG, QVULONG, const wchar_t*, const wchar_t*);
typedef QVLONG(__stdcall* StopFn)(CQVMess*);

const int kThreads = 4;
const int kRoundsPerThread = 100;
const uint32_t kLevel = 1;
const uint32_t kFirstUser = 20;

volatile LONG g_lines = 0;

void CountLines(void*, uint32_t, uint32_t, const QVWCHAR*) { ::InterlockedIncrement(&g_lines); }

struct Worker {
  uint32_t user = 0;
  HANDLE go = nullptr;    // manual reset: the DLL is loaded
  HANDLE done = nullptr;  // set by the worker after its timers
  HANDLE quit = nullptr;  // manual reset: end the thread
  StartFn start = nullptr;
  StopFn stop = nullptr;
};

DWORD WINAPI RunWorker(void* parameter) {
  Worker& worker = *static_cast<Worker*>(parameter);
  ::WaitForSingleObject(worker.go, INFINITE);
  for (int i = 0; i < kRoundsPerThread; ++i) {
    CQVMess* outer = worker.start(worker.user, kLevel, L"Load", L"outer");
    worker.stop(worker.start(worker.user, kLevel, L"Load", L"inner"));
    worker.stop(outer);
  }
  ::SetEvent(worker.done);
  // Alive, idle, while the DLL unloads: its thread detach must be harmless.
  ::WaitForSingleObject(worker.quit, INFINITE);
  return 0;
}

// One load, work on every thread, one timer left running, one unload.
void LoadRunUnload() {
  Worker workers[kThreads];
  HANDLE threads[kThreads];
  HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE quit = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < kThreads; ++i) {
    workers[i].user = kFirstUser + static_cast<uint32_t>(i);
    workers[i].go = go;
    workers[i].quit = quit;
    workers[i].done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    threads[i] = ::CreateThread(nullptr, 0, RunWorker, &workers[i], 0, nullptr);
  }

  HMODULE library = ::LoadLibraryW(L"OrboDaredi.dll");
  HOST_CHECK(library != nullptr);
  if (library == nullptr) return;
  StartFn start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(::GetProcAddress(library, "_StartCQVMess@16")));
  StopFn stop = reinterpret_cast<StopFn>(reinterpret_cast<void*>(::GetProcAddress(library, "_StopCQVMess@4")));
  void** aggregated = reinterpret_cast<void**>(::GetProcAddress(library, "?m_pMessObj@CQVMessung@@0PAPAV1@A"));
  void** steps = reinterpret_cast<void**>(::GetProcAddress(library, "?m_pMessObj@CQVMessSteps@@0PAPAV1@A"));
  HOST_CHECK(start != nullptr && stop != nullptr && aggregated != nullptr && steps != nullptr);
  if (start == nullptr || stop == nullptr || aggregated == nullptr || steps == nullptr) return;
  bool empty = true;
  for (int i = 0; i < 500; ++i) empty = empty && aggregated[i] == nullptr && steps[i] == nullptr;
  HOST_CHECK(empty);

  const LONG before = g_lines;
  for (Worker& worker : workers) {
    worker.start = start;
    worker.stop = stop;
  }
  ::SetEvent(go);
  for (Worker& worker : workers) ::WaitForSingleObject(worker.done, INFINITE);
  // Every outermost stop printed a header, a summary and one detail line.
  HOST_CHECK(g_lines - before == kThreads * kRoundsPerThread * 3);

  // Still running at the unload: the detach releases its table.
  CQVMess* running = start(kFirstUser, kLevel, L"Load", L"left running");
  HOST_CHECK(running != nullptr && aggregated[kFirstUser] != nullptr);
  HOST_CHECK(::FreeLibrary(library) != 0);
  HOST_CHECK(::GetModuleHandleW(L"OrboDaredi.dll") == nullptr);

  ::SetEvent(quit);
  ::WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
  for (int i = 0; i < kThreads; ++i) {
    ::CloseHandle(threads[i]);
    ::CloseHandle(workers[i].done);
  }
  ::CloseHandle(go);
  ::CloseHandle(quit);
}

}  // namespace

int main() {
  OssirU_SetSink(CountLines, nullptr);
  OssirU_SetActiveRange(kFirstUser, kFirstUser + kThreads - 1, kLevel, kLevel, 1);
  for (int round = 0; round < 3; ++round) LoadRunUnload();
  OssirU_SetSink(nullptr, nullptr);
  return hostcheck::Finish();
}
