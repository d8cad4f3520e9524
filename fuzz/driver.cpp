// Runs a fuzz target where libFuzzer is not available: inputs are the
// files named on the command line and the files in the folders named,
// mutated by a generator seeded from -seed=N, for -max_total_time=S
// seconds or -runs=N inputs.  The input being run is kept in
// <artifact_prefix>current-input, so a crash leaves it behind; an input
// that runs longer than -timeout=S seconds ends the run as a crash does.
// A clean end removes the file.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds inputs to the one fuzz target linked in. main reads the options, loads the seed files
// whole into memory and lets the target initialise itself. runOne then hands over the seeds
// unchanged, followed by results of mutate on seeds picked at random. Mutated inputs never join
// the seeds, so each is one to eight edits away from a seed, and all random choices come from one
// generator.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
// Weak, so a target without this hook still links; its address is then null, which main tests
// before the call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {
using Input = std::vector<std::uint8_t>;

// Returns otherwise unless arg starts with the option's prefix, so main can pass each argument
// through every call and keep the values already set. "-runs=500" with name "runs" skips six
// characters and gives 500.
long option(const std::string &arg, const char *name, long otherwise) {
  const std::string prefix = std::string("-") + name + "=";
  return arg.rfind(prefix, 0) == 0 ? std::atol(arg.c_str() + prefix.size()) : otherwise;
}

Input mutate(const Input &from, const std::vector<Input> &seeds, std::mt19937 &rng, std::size_t maxLen) {
  Input in = from;
  // Draws from 0 to n - 1. For n == 0 it returns 0, which is no valid index, so the edits check
  // for emptiness first.
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int edits = 1 + static_cast<int>(pick(8));
  static const std::uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, 13, 10, ':', '$', 255, 254};
  for (int e = 0; e < edits; ++e) {
    switch (pick(7)) {
      case 0:
        if (!in.empty()) in[pick(in.size())] ^= static_cast<std::uint8_t>(1u << pick(8));
        break;
      case 1:
        if (!in.empty()) in[pick(in.size())] = interesting[pick(sizeof interesting)];
        break;
      case 2: {
        // The + 1 allows insertion at the very end. This is the only edit that can grow an empty
        // input when the seeds are empty too.
        const std::size_t at = pick(in.size() + 1), n = 1 + pick(16);
        Input bytes(n);
        for (auto &b : bytes) b = static_cast<std::uint8_t>(pick(256));
        in.insert(in.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
        break;
      }
      case 3:
        if (!in.empty()) {
          // The length is limited to what is left after at: with 10 bytes and at = 7, n is 1 to 3,
          // so the erase cannot pass the end.
          const std::size_t at = pick(in.size()), n = 1 + pick(std::min<std::size_t>(in.size() - at, 64));
          in.erase(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
        }
        break;
      case 4:
        if (!in.empty()) {
          const std::size_t at = pick(in.size()), n = 1 + pick(std::min<std::size_t>(in.size() - at, 64));
          // Copied out first, because a vector's insert must not be given iterators into the same
          // vector.
          Input chunk(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
          in.insert(in.begin() + static_cast<long>(pick(in.size() + 1)), chunk.begin(), chunk.end());
        }
        break;
      case 5:
        if (!seeds.empty()) {
          const Input &other = seeds[pick(seeds.size())];
          if (!other.empty()) {
            const std::size_t at = pick(other.size()), n = 1 + pick(std::min<std::size_t>(other.size() - at, 256));
            in.insert(in.begin() + static_cast<long>(pick(in.size() + 1)), other.begin() + static_cast<long>(at),
                      other.begin() + static_cast<long>(at + n));
          }
        }
        break;
      default:
        // A 16-bit little-endian value somewhere: counts, lengths, sizes.
        if (in.size() >= 2) {
          // Stops one short of the last byte so that at + 1 stays inside.
          const std::size_t at = pick(in.size() - 1);
          static const int words[] = {-1, 0, 1, 255, 256, -1000, 32767, -32768, 20000, -2};
          const int w = words[pick(std::size(words))];
          // Low byte first: -1000 is 0xFC18, stored as 0x18, 0xFC.
          in[at] = static_cast<std::uint8_t>(w & 0xFF);
          in[at + 1] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
        }
        break;
    }
  }
  // Applied after all edits, so only mutated inputs are cut; seeds run at full length.
  if (in.size() > maxLen) in.resize(maxLen);
  return in;
}
}  // namespace

int main(int argc, char **argv) {
  long seconds = 0, runs = -1, seed = 1, maxLen = 1 << 17, timeout = 0;
  std::string artifacts;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a[0] == '-') {
      seconds = option(a, "max_total_time", seconds);
      runs = option(a, "runs", runs);
      seed = option(a, "seed", seed);
      maxLen = option(a, "max_len", maxLen);
      timeout = option(a, "timeout", timeout);
      if (a.rfind("-artifact_prefix=", 0) == 0) artifacts = a.substr(17);
    } else {
      folders.push_back(a);
    }
  }
  std::vector<Input> seeds;
  for (const auto &folder : folders) {
    auto read = [&](const std::filesystem::path &p) {
      std::ifstream in(p, std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder, ec)) {
      read(folder);
      continue;
    }
    // With ec, a folder that cannot be opened gives an end iterator and adds no seeds instead of
    // throwing.
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder, ec))
      if (e.is_regular_file()) read(e.path());
  }
  // Without a seed, seeds.size() - 1 below would wrap round.
  if (seeds.empty()) seeds.emplace_back();
  // The seed folders are read before the target changes folder.
  const std::string current = std::filesystem::absolute(artifacts + "current-input").string();
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::mt19937 rng(static_cast<std::uint32_t>(seed));
  // The clock starts before the seeds run, so they use up part of the time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long done = 0;
  std::signal(SIGALRM, [](int) {
    const char message[] = "fuzz driver: an input ran past the timeout\n";
    // A signal handler may call only async-signal-safe functions, hence write rather than stdio.
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    std::abort();
  });
  auto runOne = [&](const Input &in) {
    {
      // The inner scope closes the stream before the target runs; an abort would lose bytes still
      // buffered.
      std::ofstream out(current, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(in.data()), static_cast<std::streamsize>(in.size()));
    }
    // A timeout of 0 sets no alarm.
    alarm(static_cast<unsigned>(timeout));
    LLVMFuzzerTestOneInput(in.data(), in.size());
    alarm(0);
    ++done;
  };
  for (const Input &s : seeds) runOne(s);
  // Seeds count towards runs: 10 seeds with -runs=25 leave 15 mutated inputs. With both limits the
  // first one reached ends the loop; with neither, only the seeds run.
  while ((runs < 0 || done < runs) && (seconds <= 0 ? runs >= 0 : std::chrono::steady_clock::now() < end)) {
    const Input in = mutate(seeds[std::uniform_int_distribution<std::size_t>(0, seeds.size() - 1)(rng)], seeds, rng,
                            static_cast<std::size_t>(maxLen));
    runOne(in);
  }
  std::remove(current.c_str());
  std::printf("Done %ld runs, seed %ld\n", done, seed);
  return 0;
}
