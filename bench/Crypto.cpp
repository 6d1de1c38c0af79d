// Throughput of SHA-256 and of content sealing on 1 MiB, each beside its baseline in the same run: a
// plain EVP digest, a plain EVP AES-256-GCM seal and memcpy. The wrappers should cost little more
// than the library call they make.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include <openssl/evp.h>

#include "core/Crypto.h"
#include "core/Sha256.h"

namespace {

// Serves as both the buffer length and the bytes counted per iteration, 1,048,576, so the
// throughputs compare directly. It must fit an int, because EVP_EncryptUpdate takes its length as
// one.
constexpr std::size_t kSize = 1 << 20;

const std::string& Payload()
{
    static const std::string payload(kSize, 'x');
    return payload;
}

const std::string& Key()
{
    // AES-256 reads 32 bytes through the bare pointer that the EVP baseline passes, with no length
    // to check against, so the string must not get shorter.
    static const std::string key(32, 'k');
    return key;
}

void BaselineMemcpy(benchmark::State& state)
{
    std::string out(kSize, '\0');
    for (auto _ : state) {
        std::memcpy(out.data(), Payload().data(), kSize);
        // Letting the pointer escape and then clobbering memory makes the copied bytes count as
        // used; without the pair the compiler could drop the memcpy.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BaselineEvpSha256(benchmark::State& state)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(Payload().data(), kSize, digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void Sha256HexOneMiB(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sha256Hex(Payload()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BaselineEvpGcmSeal(benchmark::State& state)
{
    // GCM ciphertext is as long as its plaintext; the 16 extra bytes hold the tag, at offsets
    // 1,048,576 to 1,048,591.
    std::string out(kSize + 16, '\0');
    // 12 bytes is GCM's default nonce length, so no control call has to set it.
    const unsigned char nonce[12] = {};
    for (auto _ : state) {
        // The context is made and freed inside the loop, so each timed seal includes that cost.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int produced = 0;
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(Key().data()),
                           nonce);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &produced,
                          reinterpret_cast<const unsigned char*>(Payload().data()), static_cast<int>(kSize));
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + produced, &produced);
        // The tag exists only once EVP_EncryptFinal_ex has run, so this call must stay after it.
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, out.data() + kSize);
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void EncryptContentOneMiB(benchmark::State& state)
{
    std::string sealed;
    for (auto _ : state) {
        if (!EncryptContent(Key(), "aad", Payload(), sealed)) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("EncryptContent failed");
            break;
        }
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void DecryptContentOneMiB(benchmark::State& state)
{
    std::string sealed;
    // Sealed once before the loop, so that only decryption is timed; both calls use the same key
    // and "aad".
    EncryptContent(Key(), "aad", Payload(), sealed);
    std::string plaintext;
    for (auto _ : state) {
        if (!DecryptContent(Key(), "aad", sealed, plaintext)) {
            state.SkipWithError("DecryptContent failed");
            break;
        }
        benchmark::DoNotOptimize(plaintext.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

} // namespace

// Benchmarks run in the order registered, which puts each baseline's figure directly above its
// wrapper's.
BENCHMARK(BaselineMemcpy);
BENCHMARK(BaselineEvpSha256);
BENCHMARK(Sha256HexOneMiB);
BENCHMARK(BaselineEvpGcmSeal);
BENCHMARK(EncryptContentOneMiB);
BENCHMARK(DecryptContentOneMiB);
