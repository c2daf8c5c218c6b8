#include "platform/inet/sftp/SftpKeyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace skyhaul::inet::detail {
namespace {

// No private key comes near this; a larger file is something else.
constexpr std::size_t kMaxKeyFile = 64 * 1024;
constexpr std::string_view kOpensshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpensshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpensshMagic{"openssh-key-v1\0", 15};

Status refused(const std::string& reason) { return Status(ErrorCode::SshKeyUnreadable, reason); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Opened without waiting (a FIFO would hold the job for ever) and checked on the descriptor that
// is read: a link to the key is followed, as ssh follows it.
Status readKeyFile(const std::string& file, std::string& text) {
  const Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return refused("datoteke " + file + " ni");
    if (errno == EACCES) return refused("datoteke " + file + " ta uporabnik ne sme brati");
    return refused("datoteke " + file + " ni mogoče odpreti: " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return refused(file + " ni navadna datoteka");
  }
  if ((info.st_mode & 077) != 0) {
    return refused("datoteko " + file + " smejo brati ali pisati tudi drugi (dovoljenja " +
                   modeText(info.st_mode) + "); kot ssh program sprejme le ključ, do katerega " +
                   "ima dostop samo lastnik: chmod 600 " + file);
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxKeyFile) {
    return refused(file + " ni zasebni ključ (datoteka je prevelika)");
  }
  text.resize(kMaxKeyFile + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t read = ::read(fd.get(), text.data() + got, text.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return refused("datoteke " + file + " ni mogoče brati: " + std::strerror(errno));
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  text.resize(got);
  if (got > kMaxKeyFile) return refused(file + " ni zasebni ključ (datoteka je prevelika)");
  return {};
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string decodeBase64(std::string_view text) {
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = base64Value(c);
    if (value < 0) continue;  // line ends, padding
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// Whether the key needs a passphrase: an OpenSSH key names its cipher ("none" when it is not
// encrypted); a PEM key says ENCRYPTED in its header.
bool isEncrypted(std::string_view text) {
  const auto begin = text.find(kOpensshBegin);
  if (begin == std::string_view::npos) return text.find("ENCRYPTED") != std::string_view::npos;
  const auto from = begin + kOpensshBegin.size();
  const auto end = text.find(kOpensshEnd, from);
  const std::string bytes =
      decodeBase64(text.substr(from, end == text.npos ? text.npos : end - from));
  if (bytes.compare(0, kOpensshMagic.size(), kOpensshMagic) != 0 ||
      bytes.size() < kOpensshMagic.size() + 4) {
    return false;
  }
  const auto* length = reinterpret_cast<const unsigned char*>(bytes.data() + kOpensshMagic.size());
  const std::size_t size = (std::size_t{length[0]} << 24) | (std::size_t{length[1]} << 16) |
                           (std::size_t{length[2]} << 8) | std::size_t{length[3]};
  return bytes.compare(kOpensshMagic.size() + 4, size, "none") != 0;
}

bool isPublicKey(std::string_view text) {
  return text.rfind("ssh-", 0) == 0 || text.rfind("ecdsa-", 0) == 0 || text.rfind("sk-", 0) == 0 ||
         text.find("BEGIN SSH2 PUBLIC KEY") != text.npos;
}

}  // namespace

Status loadPrivateKey(const std::string& file, const std::string& passphrase, SshKeyHandle& key) {
  std::string text;
  if (const Status read = readKeyFile(file, text); !read) return read;
  if (isPublicKey(text)) {
    return refused(file + " je javni ključ, ne zasebni (zasebni je navadno v datoteki istega " +
                   "imena brez .pub)");
  }
  if (text.find("PRIVATE KEY-----") == std::string::npos) {
    return refused(file + " ni zasebni ključ");
  }
  const bool encrypted = isEncrypted(text);
  if (encrypted && passphrase.empty()) {
    return refused("ključ v " + file + " je zaklenjen z geslom, geslo pa je prazno");
  }
  ssh_key raw = nullptr;
  const char* unlock = encrypted ? passphrase.c_str() : nullptr;
  if (ssh_pki_import_privkey_base64(text.c_str(), unlock, nullptr, nullptr, &raw) != SSH_OK) {
    return refused(encrypted ? "geslo ne odklene ključa v " + file
                             : "ključa v " + file + " ni mogoče prebrati (pokvarjen ali " +
                                   "nepodprt zapis)");
  }
  key.reset(raw);
  return {};
}

}  // namespace skyhaul::inet::detail
