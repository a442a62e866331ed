// The yardstick for the conversion's speed: the least a program that reads
// a text file line by line must do. It reads through a 64 KiB buffer, upper-
// cases each line and writes it out with CR LF through another 64 KiB buffer.
//
//   millnci_line_copier IN OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int BufferSize = 64 * 1024;
unsigned char input[BufferSize];
unsigned char output[BufferSize];
int outputFilled = 0;
int outFd = -1;

void Flush() {
  int done = 0;
  while (done < outputFilled) {
    ssize_t put = write(outFd, output + done, static_cast<size_t>(outputFilled - done));
    if (put <= 0) {
      std::perror("write");
      _exit(1);
    }
    done += static_cast<int>(put);
  }
  outputFilled = 0;
}

void Put(const unsigned char* chars, int length) {
  if (outputFilled + length > BufferSize) Flush();
  for (int i = 0; i < length; ++i) output[outputFilled + i] = chars[i];
  outputFilled += length;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
    return 2;
  }
  int inFd = open(argv[1], O_RDONLY);
  outFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (inFd < 0 || outFd < 0) {
    std::perror("open");
    return 1;
  }
  unsigned char line[257];
  int length = 0;
  bool afterCarriageReturn = false;
  ssize_t got;
  while ((got = read(inFd, input, sizeof input)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      unsigned char c = input[i];
      bool skip = c == '\n' && afterCarriageReturn;
      afterCarriageReturn = c == '\r';
      if (skip) continue;
      if (c == '\n' || c == '\r') {
        line[length++] = '\r';
        line[length++] = '\n';
        Put(line, length);
        length = 0;
      } else if (length < 255) {
        line[length++] = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
      }
    }
  }
  if (length > 0) {
    line[length++] = '\r';
    line[length++] = '\n';
    Put(line, length);
  }
  Flush();
  close(inFd);
  return close(outFd) == 0 ? 0 : 1;
}
