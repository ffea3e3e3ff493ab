#pragma once

// Tells ThreadSanitizer of a hand-off between threads that Qt orders inside its own libraries
// (the queue of a thread pool, a queued call, a future's result). Those libraries are not built
// with the sanitizer, so it cannot see their locks: without this it takes the work or the result
// that crossed for a race. handOff(token) goes after the last write of what is handed across and
// before Qt takes it; takeOver(token), with the same token, goes before the first read on the
// other side. Both are nothing in any other build.

#if defined(__SANITIZE_THREAD__)
#define VEM_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEM_THREAD_SANITIZER 1
#endif
#endif

#ifdef VEM_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

inline void handOff([[maybe_unused]] const void* token) {
#ifdef VEM_THREAD_SANITIZER
  __tsan_release(const_cast<void*>(token));
#endif
}

inline void takeOver([[maybe_unused]] const void* token) {
#ifdef VEM_THREAD_SANITIZER
  __tsan_acquire(const_cast<void*>(token));
#endif
}
