#pragma once

namespace kv {

struct JobSettings;

// Sets encrypt, decrypt, keyLength and blockLength from settings.method;
// a method outside 1..20 changes none of them.
void SelectMethod(JobSettings& settings);

}  // namespace kv
