/*
 * Implements the helpers with Win32 calls, and gives fixed answers where the system has no
 * counterpart, such as FIFOs. Names and arguments arrive as UTF-8 and are widened, since the wide
 * functions are used. run_program has to build by hand what execve takes as arrays: one quoted
 * command line and one block of environment text. Its child writes to inheritable file handles,
 * and the parent reads the files back after the child has ended.
 */
#include "test_os.hpp"

#include <windows.h>
// after windows.h
#include <psapi.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

namespace orvexa::test_support {
namespace {

// A path built from char8_t text is decoded as UTF-8, whatever the active code page, and wstring
// gives its UTF-16 form.
std::wstring wide(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote: there n of them become 2n + 1, the last
    // one escaping the quote. So a\"b is written a\\\"b, while the one in a\b c stays single.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

HANDLE inheritable_file(const std::filesystem::path& p) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

double seconds(FILETIME t) {
  // FILETIME counts units of 100 ns in two 32-bit halves, so 25,000,000 units give 2.5 seconds.
  return static_cast<double>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
}

}  // namespace

void set_env(const std::string& name, const std::optional<std::string>& value) {
  // An empty value removes the variable, for the C runtime and for the process alike.
  const std::wstring n = wide(name), v = value ? wide(*value) : std::wstring();
  ::_wputenv_s(n.c_str(), v.c_str());
  ::SetEnvironmentVariableW(n.c_str(), value ? v.c_str() : nullptr);
}

std::optional<std::string> get_env(const std::string& name) {
  // Reads the C runtime's copy of the environment, which is why set_env updates that one as well
  // as the process's.
  const wchar_t* v = ::_wgetenv(wide(name).c_str());
  if (!v) return std::nullopt;
  const std::u8string text = std::filesystem::path(v).u8string();
  return std::string(text.begin(), text.end());
}

void reread_time_zone() { ::_tzset(); }

// The user's folders are known folders, which no variable moves.
bool user_folders_follow_environment() { return false; }
// Only a read-only attribute: the permission bits read 0666 or 0444 whatever was asked.
bool posix_file_modes() { return false; }

bool can_make_symlinks() {
  // The probe runs on the first call only, and later calls reuse its answer; the process id in the
  // link's name keeps parallel test programs apart.
  static const bool can = [] {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    const auto link = dir / ("orvexa-link-probe-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_symlink(dir, link, ec);
    if (ec) return false;
    std::filesystem::remove(link, ec);
    return true;
  }();
  return can;
}

bool linux_system() { return false; }

bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool display_can_be_withheld() { return false; }

asio::error_code taken_port_error() { return asio::error::access_denied; }

bool is_superuser() { return false; }  // access rights bind every account here

bool make_fifo(const std::filesystem::path&) { return false; }

void release_fifo(const std::filesystem::path&) {}

std::optional<bool> same_file_system(const std::filesystem::path& a, const std::filesystem::path& b) {
  wchar_t va[MAX_PATH + 1], vb[MAX_PATH + 1];
  if (!::GetVolumePathNameW(a.c_str(), va, MAX_PATH + 1) || !::GetVolumePathNameW(b.c_str(), vb, MAX_PATH + 1))
    return std::nullopt;
  // Each buffer holds a mount point, such as C:\, so equal text means one volume.
  return std::wstring(va) == std::wstring(vb);
}

std::uint64_t own_length(const std::filesystem::path& p) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!::GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return 0;
  return (std::uint64_t{d.nFileSizeHigh} << 32) | d.nFileSizeLow;
}

ProgramRun run_program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  auto dir = std::filesystem::temp_directory_path() / ("orvexa-run-" + std::to_string(::GetCurrentProcessId()));
  std::filesystem::create_directories(dir);
  const auto out_path = dir / "out", err_path = dir / "err";

  std::wstring command;
  // quoted never returns an empty string, so after the first argument command is non-empty and
  // each later one gets its separating space.
  for (const auto& a : args) command += (command.empty() ? L"" : L" ") + quoted(wide(a));
  std::wstring block;  // NAME=value\0...\0
  for (const auto& [k, v] : env) block += wide(k) + L"=" + wide(v) + L'\0';
  block += L'\0';

  ProgramRun r;
  HANDLE out = inheritable_file(out_path), err = inheritable_file(err_path);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring program = wide(args.at(0));
  // CreateProcessW may write to the command line, hence the mutable data(). If it fails, status
  // stays -1 and both output files read back empty.
  if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), nullptr, &si, &pi)) {
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(pi.hProcess, &code)) r.status = static_cast<int>(code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
  }
  ::CloseHandle(out);
  ::CloseHandle(err);
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  return seconds(kernel) + seconds(user);
}

std::uint64_t peak_resident_bytes() {
  PROCESS_MEMORY_COUNTERS c{};
  if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &c, sizeof c)) return 0;
  return c.PeakWorkingSetSize;
}

}  // namespace orvexa::test_support
