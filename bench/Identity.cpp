// Costs of the ID operations that later measurements are compared with: unlocking a protected ID with
// the default Argon2id costs (64 MiB, 3 passes, 4 lanes), and Ed25519 signatures made and checked per
// second. The baseline in the same run is one SHA-256 of a public key (the UUID derivation).
#include "core/Identity.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Made on the first call and shared from then on, so key creation is paid once; the baseline,
// signing and verifying benchmarks read it, and LockedIdentity copies it. A failure aborts the
// program, as there is no benchmark state here to report it to.
const Identity& UnlockedIdentity()
{
    static const Identity identity = [] {
        Identity made;
        std::string error;
        if (!Identity::create("Messung", made, error)) {
            std::abort();
        }
        return made;
    }();
    return identity;
}

// Works on a copy, so setting the password and locking leave the shared unlocked identity usable
// for signing.
const Identity& LockedIdentity()
{
    static const Identity identity = [] {
        Identity made = UnlockedIdentity();
        std::string error;
        if (!made.setPassword("ein gutes Passwort", error, Argon2Params())) {
            std::abort();
        }
        made.lock();
        return made;
    }();
    return identity;
}

void BM_Baseline_IdentityUuidFromKey(benchmark::State& state)
{
    const std::string publicKey = UnlockedIdentity().publicKey;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IdentityUuidFromKey(publicKey));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_IdentityUuidFromKey);

void BM_UnlockDefaultArgon2(benchmark::State& state)
{
    const Identity& locked = LockedIdentity();
    std::string error;
    for (auto _ : state) {
        // unlock changes the object, so each turn starts from a new copy of the locked identity;
        // the copying is timed too, beside the key derivation.
        Identity identity = locked;
        if (!identity.unlock("ein gutes Passwort", error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(identity.privateKey.data());
    }
}
// Wall-clock time decides the iteration count, since CPU time of the main thread would miss work
// done on other threads.
BENCHMARK(BM_UnlockDefaultArgon2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Sign(benchmark::State& state)
{
    const Identity& identity = UnlockedIdentity();
    // The argument is the message length in bytes: 178 or 4096 times the same letter.
    const std::string message(state.range(0), 'r');
    std::string signature;
    std::string error;
    for (auto _ : state) {
        identity.sign(message, signature, error);
        benchmark::DoNotOptimize(signature.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Sign)->Arg(178)->Arg(4096);

void BM_Verify(benchmark::State& state)
{
    const Identity& identity = UnlockedIdentity();
    const std::string message(state.range(0), 'r');
    std::string signature;
    std::string error;
    // Signed once before the loop, so the timing covers only the check.
    identity.sign(message, signature, error);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VerifySignature(identity.publicKey, message, signature));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Verify)->Arg(178)->Arg(4096);

} // namespace
