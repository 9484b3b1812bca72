/* A caller of the engine library with no Qt of its own, as a shell host
   would be: it loads the library, finds Proc and runs a wipe. The library
   makes the application itself. The person's answers come from the
   scripted_answers fixture, loaded first so that it sees the application
   start. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <ftw.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

typedef int (*ProcFunction)(const char* const*, int, uintptr_t);
typedef int (*AnswerFunction)(const char*);
typedef int (*CountFunction)(void);
typedef const char* (*TextFunction)(void);

/* Sanitizer builds check for leaks at exit. Fontconfig, which Qt loads to
   lay out the message box's text, keeps a block of its own that no pointer
   reaches while the application lives on, and the application lives as
   long as the process here. */
const char* __lsan_default_suppressions(void);
const char* __lsan_default_suppressions(void) { return "leak:libfontconfig.so\n"; }

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

static void* symbol(void* library, const char* name) {
  void* found = dlsym(library, name);
  if (found == NULL) {
    fprintf(stderr, "FAIL: no %s: %s\n", name, dlerror());
    exit(1);
  }
  return found;
}

static int removeEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

static int writeFile(const char* path, const char* text) {
  FILE* out = fopen(path, "wb");
  if (out == NULL) return 0;
  const int ok = fputs(text, out) >= 0;
  return fclose(out) == 0 && ok;
}

int main(void) {
  char scratch[] = "/tmp/kv-plain-c-XXXXXX";
  if (mkdtemp(scratch) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  char runtime[512], config[512], file[512];
  snprintf(runtime, sizeof runtime, "%s/runtime", scratch);
  snprintf(config, sizeof config, "%s/config", scratch);
  snprintf(file, sizeof file, "%s/doomed.txt", scratch);
  mkdir(runtime, 0700);
  mkdir(config, 0700);
  /* Qt wants a private runtime folder; the settings start empty. */
  setenv("XDG_RUNTIME_DIR", runtime, 1);
  setenv("XDG_CONFIG_HOME", config, 1);

  void* answers = dlopen(KV_SCRIPTED_ANSWERS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  void* engine = answers != NULL ? dlopen(KV_PROCS_LIBRARY, RTLD_NOW | RTLD_LOCAL) : NULL;
  if (engine == NULL) {
    fprintf(stderr, "FAIL: %s\n", dlerror());
    nftw(scratch, removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    return 1;
  }
  ProcFunction proc = (ProcFunction)symbol(engine, "Proc");
  AnswerFunction answer = (AnswerFunction)symbol(answers, "ScriptedAnswer");
  CountFunction answered = (CountFunction)symbol(answers, "ScriptedAnsweredCount");
  CountFunction started = (CountFunction)symbol(answers, "ScriptedStarted");
  TextFunction lastText = (TextFunction)symbol(answers, "ScriptedLastText");

  check(writeFile(file, "bytes nobody may read again\n"), "writing the scratch file");
  const char* files[] = {file, NULL};
  const char* question = "Are you sure you want to wipe 1 file(s)?\n\n    doomed.txt\n\nWiped files cannot be recovered.";

  /* No: nothing happens to the file. */
  check(answer("No") == 1, "choosing No");
  check(proc(files, 4, 0) == 2, "Proc answered No returns 2");
  check(started() == 1, "the fixture started with the application");
  check(answered() == 1, "one question answered");
  check(strcmp(lastText(), question) == 0, "the wipe's question");
  check(access(file, F_OK) == 0, "No leaves the file");

  /* Yes: the same library and application again; the file is wiped. */
  check(answer("Yes") == 1, "choosing Yes");
  check(proc(files, 4, 0) == 0, "Proc answered Yes returns 0");
  check(answered() == 2, "a second question answered");
  check(strcmp(lastText(), question) == 0, "the wipe's question again");
  check(access(file, F_OK) != 0, "Yes wipes the file");

  nftw(scratch, removeEntry, 8, FTW_DEPTH | FTW_PHYS);
  if (failures == 0) printf("plain C caller: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
