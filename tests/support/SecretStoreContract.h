#pragma once

namespace korvane {
class SecretStore;
}

namespace korvane::test {

// What every secret store promises its callers: store, read back, replace,
// delete, accounts kept apart, completions that arrive after the call
// returns and are dropped with their context. Runs against an empty store.
void checkSecretStoreContract(SecretStore &store);

} // namespace korvane::test
