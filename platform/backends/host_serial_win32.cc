#include "platform/backends/host_serial_win32.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <deque>
#include <vector>

#include "platform/com_port_names.h"
#include "platform/backends/kernel_wait_win32.h"
#include "platform/send_queue.h"

namespace gm {
namespace {

// One read takes up to this much of what the port has ready.
constexpr DWORD kReadChunk = 512;
// How long closing waits for the last bytes to leave.
constexpr DWORD kCloseWaitMs = 2000;

// "COM7" in any case: Windows' own name of a port.
bool is_com_name(const std::string& path) {
  if (path.size() < 4 || path.size() > 6) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(path[i])) != "COM"[i]) return false;
  }
  for (std::size_t i = 3; i < path.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(path[i]))) return false;
  }
  return path[3] != '0';
}

// What a Windows error means for opening a port, as an errno the advice
// can go by, in words a person can act on.
OsError open_error(std::string context, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return {std::move(context), ENOENT, "no such port"};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      // A COM port refuses a second opener with "access denied".
      return {std::move(context), EBUSY, "in use by another program"};
    default:
      return {std::move(context), ENODEV, windows_error_text(error)};
  }
}

std::uint8_t line_errors(DWORD errors) {
  std::uint8_t bits = 0;
  if (errors & (CE_OVERRUN | CE_RXOVER)) bits |= kLsrOverrun;
  if (errors & CE_RXPARITY) bits |= kLsrParity;
  if (errors & CE_FRAME) bits |= kLsrFraming;
  if (errors & CE_BREAK) bits |= kLsrBreak | kLsrFraming;
  return bits;
}

class Win32SerialLine final : public SerialLine {
 public:
  Win32SerialLine(HANDLE port, std::string path, int com_index)
      : port_(port), path_(std::move(path)), com_(com_name(com_index)) {
    read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    write_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    arrival_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  ~Win32SerialLine() override {
    flush_unsent();  // what the program sent last still goes out
    if (writing_) {
      if (WaitForSingleObject(write_.hEvent, kCloseWaitMs) != WAIT_OBJECT_0) CancelIo(port_);
      DWORD ignored = 0;
      GetOverlappedResult(port_, &write_, &ignored, TRUE);
    }
    if (reading_ || waiting_) {
      CancelIo(port_);
      DWORD ignored = 0;
      // The buffers must outlive what was in flight.
      if (reading_) GetOverlappedResult(port_, &read_, &ignored, TRUE);
      if (waiting_) GetOverlappedResult(port_, &arrival_, &ignored, TRUE);
    }
    CloseHandle(port_);
    CloseHandle(read_.hEvent);
    CloseHandle(write_.hEvent);
    CloseHandle(arrival_.hEvent);
  }

  // Raw mode at 9600 8N1; a Windows error, else 0.
  DWORD configure() {
    if (read_.hEvent == nullptr || write_.hEvent == nullptr || arrival_.hEvent == nullptr) {
      return GetLastError();
    }
    dcb_.DCBlength = sizeof dcb_;
    if (!GetCommState(port_, &dcb_)) return GetLastError();
    dcb_.fBinary = TRUE;
    dcb_.fOutxCtsFlow = FALSE;
    dcb_.fOutxDsrFlow = FALSE;
    dcb_.fDtrControl = DTR_CONTROL_ENABLE;
    dcb_.fDsrSensitivity = FALSE;
    dcb_.fOutX = FALSE;
    dcb_.fInX = FALSE;
    dcb_.fErrorChar = FALSE;
    dcb_.fNull = FALSE;
    dcb_.fRtsControl = RTS_CONTROL_ENABLE;
    dcb_.fAbortOnError = FALSE;
    apply_format(LineFormat{});
    if (!SetCommState(port_, &dcb_)) return GetLastError();
    // Interval MAXDWORD, totals 0: a read gives at once what is there.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    if (!SetCommTimeouts(port_, &timeouts)) return GetLastError();
    if (!SetCommMask(port_, EV_RXCHAR | EV_ERR | EV_BREAK)) return GetLastError();
    DWORD errors = 0;
    ClearCommError(port_, &errors, nullptr);  // errors from before this run are not ours
    return 0;
  }

  void set_format(const LineFormat& format) override {
    if (lost_) return;
    apply_format(format);
    // A format the driver refuses leaves the old one in force; only a port
    // that has gone is worth reporting, and the next read tells that.
    SetCommState(port_, &dcb_);
  }

  std::optional<ReceivedChar> receive() override {
    if (ready_.empty() && !lost_) {
      flush_unsent();  // the bytes sent before come before what is read now
      read_some();
    }
    return receive_buffered();
  }

  std::optional<ReceivedChar> receive_buffered() override {
    if (ready_.empty()) return std::nullopt;
    ReceivedChar c = ready_.front();
    ready_.pop_front();
    return c;
  }

  void wait_for_input(std::chrono::nanoseconds timeout) override {
    if (!ready_.empty()) return;
    flush_unsent();  // a program that waits for a reply has finished its command
    if (!lost_) read_some();
    if (!ready_.empty()) return;
    if (lost_) {
      wait_in_kernel(nullptr, 0, timeout);
      return;
    }
    if (reading_) {
      // A read that waits for its first byte (Wine's way): sleep on it.
      if (wait_in_kernel(&read_.hEvent, 1, timeout) == 0) collect_read();
      return;
    }
    if (!arm_arrival()) return;
    if (wait_in_kernel(&arrival_.hEvent, 1, timeout) == 0) {
      take_arrival();
      read_some();
    }
  }

  bool transmitter_empty() override {
    if (lost_) return true;
    flush_unsent();
    return !unsent_.full();
  }

  void wait_for_transmitter(std::chrono::nanoseconds timeout) override {
    if (transmitter_empty()) return;
    if (wait_in_kernel(&write_.hEvent, 1, timeout) == 0) flush_unsent();
  }

  void send(std::uint8_t value) override {
    send_later(value);
    flush_unsent();
  }

  void send_later(std::uint8_t value) override {
    if (lost_) return;
    if (unsent_.hold(value)) flush_unsent();
  }

  void flush() override { flush_unsent(); }

  std::uint8_t modem_status() override {
    if (lost_) return 0;
    DWORD bits = 0;
    if (!GetCommModemStatus(port_, &bits)) return 0;
    std::uint8_t status = 0;
    if (bits & MS_CTS_ON) status |= kMsrCts;
    if (bits & MS_DSR_ON) status |= kMsrDsr;
    if (bits & MS_RING_ON) status |= kMsrRi;
    if (bits & MS_RLSD_ON) status |= kMsrDcd;
    return status;
  }

  std::optional<OsError> lost() const override { return lost_; }
  std::string name() const override { return path_; }

 private:
  void apply_format(const LineFormat& format) {
    dcb_.BaudRate = static_cast<DWORD>(format.baud);
    const int bits = format.data_bits < 5 ? 5 : (format.data_bits > 8 ? 8 : format.data_bits);
    dcb_.ByteSize = static_cast<BYTE>(bits);
    dcb_.fParity = format.parity != Parity::kNone;
    dcb_.Parity = format.parity == Parity::kOdd    ? ODDPARITY
                  : format.parity == Parity::kEven ? EVENPARITY
                                                   : NOPARITY;
    dcb_.StopBits = format.stop_bits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  }

  // Takes what the port has: the outcome of the read in flight if it is
  // done, else of a new one. A read that cannot finish at once stays in
  // flight (Wine lets a read wait for its first byte) and is collected
  // later.
  void read_some() {
    if (reading_) {
      collect_read();
      return;
    }
    ResetEvent(read_.hEvent);
    if (!ReadFile(port_, buffer_, kReadChunk, nullptr, &read_)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        lose("read", error);
        return;
      }
    }
    reading_ = true;
    collect_read();
  }

  // Takes what the read in flight brought, if it is done.
  void collect_read() {
    if (!reading_ || !HasOverlappedIoCompleted(&read_)) return;
    reading_ = false;
    DWORD got = 0;
    if (!GetOverlappedResult(port_, &read_, &got, FALSE)) {
      lose("read", GetLastError());
      return;
    }
    if (got == 0) return;
    DWORD errors = 0;
    if (!ClearCommError(port_, &errors, nullptr)) {
      lose("read", GetLastError());
      return;
    }
    const std::size_t first = ready_.size();
    for (DWORD i = 0; i < got; ++i) ready_.push_back(ReceivedChar{buffer_[i], 0});
    ready_[first].errors = line_errors(errors);
  }

  // Starts the wait for a received character, an error or a break unless
  // one is in flight; false when the port has failed.
  bool arm_arrival() {
    if (waiting_) return true;
    ResetEvent(arrival_.hEvent);
    events_ = 0;
    if (!WaitCommEvent(port_, &events_, &arrival_)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        lose("read", error);
        return false;
      }
    }
    waiting_ = true;
    return true;
  }

  void take_arrival() {
    if (!waiting_ || !HasOverlappedIoCompleted(&arrival_)) return;
    waiting_ = false;
    DWORD ignored = 0;
    if (!GetOverlappedResult(port_, &arrival_, &ignored, FALSE)) lose("read", GetLastError());
  }

  // Starts a write of what is held once the one in flight is done.
  void flush_unsent() {
    if (lost_) return;
    if (writing_) {
      if (!HasOverlappedIoCompleted(&write_)) return;
      writing_ = false;
      DWORD written = 0;
      if (!GetOverlappedResult(port_, &write_, &written, FALSE)) {
        lose("write", GetLastError());
        return;
      }
      in_flight_.clear();
    }
    if (unsent_.empty()) return;
    unsent_.hand_over(&in_flight_);
    ResetEvent(write_.hEvent);
    if (!WriteFile(port_, in_flight_.data(), static_cast<DWORD>(in_flight_.size()), nullptr,
                   &write_)) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) {
        lose("write", error);
        return;
      }
    }
    writing_ = true;
  }

  void lose(const char* what, DWORD error) {
    if (lost_) return;
    lost_ = OsError{std::string(what) + " " + path_ + " (" + com_ + ")", EIO,
                    windows_error_text(error)};
    unsent_.clear();
  }

  HANDLE port_;
  std::string path_;
  std::string com_;
  DCB dcb_{};
  OVERLAPPED read_{};
  OVERLAPPED write_{};
  OVERLAPPED arrival_{};
  DWORD events_ = 0;
  bool reading_ = false;
  bool waiting_ = false;
  bool writing_ = false;
  std::uint8_t buffer_[kReadChunk];
  std::deque<ReceivedChar> ready_;
  SendQueue unsent_;
  std::vector<std::uint8_t> in_flight_;
  std::optional<OsError> lost_;
};

LineOpenResult open_failure(OsError error) {
  LineOpenResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

LineOpenResult open_host_serial(const std::string& path, int com_index) {
  std::string context = "open " + path + " (" + com_name(com_index) + ")";
  const std::string device = is_com_name(path) ? "\\\\.\\" + path : path;
  // No sharing: the port is this program's until it ends.
  HANDLE port = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder refuses to open as a file with "access denied" too.
    const DWORD attributes = GetFileAttributesA(device.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return open_failure({std::move(context), ENOTTY, "not a serial port"});
    }
    return open_failure(open_error(std::move(context), error));
  }
  auto line = std::make_unique<Win32SerialLine>(port, path, com_index);
  if (const DWORD error = line->configure(); error != 0) {
    // GetCommState() refuses what is not a serial port.
    if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER) {
      return open_failure({std::move(context), ENOTTY, "not a serial port"});
    }
    return open_failure(open_error(std::move(context), error));
  }
  LineOpenResult result;
  result.line = std::move(line);
  return result;
}

}  // namespace gm
