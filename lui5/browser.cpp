// A top-level file chooser built from the list, push buttons and a text field:
// it lists one directory (subdirectories with a trailing slash), descends on a
// click, goes to the parent, home or root directory, takes a typed path, and
// reports the chosen file relative to the working directory when it lies
// below it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lui5/helpers.h"
#include "lui5/internal.h"

using namespace talvor::lui;

namespace {

// Uses stat, which follows symbolic links, so a link to a directory counts as one. An empty path,
// or one that cannot be examined, gives false.
bool is_dir(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Replaces current; a path that does not fit the record is refused.
bool set_current(lui_browser* br, const std::string& path) {
  // The comparison is >= because the terminating zero needs a byte of its own. On refusal current
  // keeps its old value, so callers can carry on with the directory they had.
  if (path.size() >= sizeof br->current) {
    fprintf(stderr, "LUI browser: path too long (%zu characters)\n", path.size());
    return false;
  }
  memcpy(br->current, path.c_str(), path.size() + 1);
  return true;
}

void show_current(lui_browser* br) { LUI_FieldSetText(br->field, br->current); }

// Reads current afresh and replaces the whole list. Entry names are appended straight to current,
// so it must end in a slash here. A directory that cannot be opened gives an empty list.
void load_browser_list(lui_browser* br) {
  std::vector<std::string> names;
  std::string dir = br->current;
  if (DIR* d = opendir(br->current)) {
    while (names.size() < static_cast<size_t>(LUI_BROWSER_ENTRIES)) {
      dirent* e = readdir(d);
      if (!e) break;
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      std::string name = e->d_name;
      // The slash is more than decoration: select_cb tells directories from files by it alone. It
      // is added before the length test, so it counts towards the 999 characters.
      if (is_dir(dir + name)) name += "/";
      if (name.size() > 999) continue;
      names.push_back(name);
    }
    closedir(d);
  }
  // Byte order, not the locale's: "Zeta" sorts before "alpha".
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
  char** strings = nullptr;
  int n = 0;
  if (!names.empty()) {
    strings = static_cast<char**>(malloc(sizeof(char*) * names.size()));
    if (strings) {
      // n counts only the copies that succeeded, so running out of memory shortens the list and
      // leaves no null entries in it.
      for (const std::string& s : names) {
        char* c = strdup(s.c_str());
        if (!c) break;
        strings[n++] = c;
      }
    }
  }
  LUI_ListLoad(br->list, n, strings, 1);
  // The old index referred to the previous entries and would mark an unrelated name.
  br->selected = -1;
}

void hide(lui_browser* br) {
  XUnmapWindow(LUI_Display, br->window);
  XSync(LUI_Display, False);
}

// A click on a directory descends into it; a click on a file toggles its mark. At most one entry
// is marked, since the previous one is cleared first. Nothing is reported to the caller until
// ok_cb runs.
int select_cb(lui_list* list, int entry, int) {
  lui_browser* br = static_cast<lui_browser*>(list->userdata);
  int previous = br->selected;
  if (previous >= 0 && previous != entry) LUI_ListSetStatus(list, previous, 0);
  if (entry < 0 || entry >= list->numstrings) return 0;
  // A copy, because load_browser_list replaces the list's strings.
  std::string name = list->strings[entry];
  if (!name.empty() && name.back() == '/') {
    br->selected = -1;
    if (set_current(br, std::string(br->current) + name)) {
      show_current(br);
      load_browser_list(br);
    }
    return 0;
  }
  if (previous == entry) {
    LUI_ListSetStatus(list, entry, 0);
    br->selected = -1;
  } else {
    LUI_ListSetStatus(list, entry, 1);
    br->selected = entry;
  }
  return 0;
}

int parent_cb(lui_newbutton* b, int) {
  lui_browser* br = static_cast<lui_browser*>(b->userdata);
  if (!br->current[0]) return 0;
  set_current(br, browser_parent(br->current));
  show_current(br);
  load_browser_list(br);
  return 0;
}

int home_cb(lui_newbutton* b, int) {
  lui_browser* br = static_cast<lui_browser*>(b->userdata);
  const char* home = getenv("HOME");
  if (home && set_current(br, std::string(home) + "/")) show_current(br);
  load_browser_list(br);
  return 0;
}

int root_cb(lui_newbutton* b, int) {
  lui_browser* br = static_cast<lui_browser*>(b->userdata);
  set_current(br, "/");
  show_current(br);
  load_browser_list(br);
  return 0;
}

// A directory is entered and the browser stays open; a file ends the choice at once, without the
// OK button. The callback then gets the text as typed, not the path browser_result would form.
int typein_cb(lui_field* f, char* text) {
  lui_browser* br = static_cast<lui_browser*>(f->userdata);
  std::string path = text ? text : "";
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return 0;  // nothing of that name
  if (S_ISDIR(st.st_mode)) {
    if (path.back() != '/') path += "/";
    if (!set_current(br, path)) return 0;
    show_current(br);
    load_browser_list(br);
    return 0;
  }
  // From here current holds a file's path instead of a directory's; LUI_BrowserActivate cuts it
  // back at the next opening.
  if (!set_current(br, path)) return 0;
  hide(br);
  if (br->callback) br->callback(br, text);
  return 0;
}

int ok_cb(lui_newbutton* b, int) {
  lui_browser* br = static_cast<lui_browser*>(b->userdata);
  if (br->selected < 0 || br->selected >= br->list->numstrings) return 0;
  hide(br);
  if (br->callback) {
    std::string path = browser_result(br->current, br->list->strings[br->selected], getenv("PWD"));
    // The callback takes a writable char*, so it gets a private copy. The buffer ends with this
    // block, and a callback that keeps the path must copy it.
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back(0);
    br->callback(br, buf.data());
  }
  return 0;
}

int cancel_cb(lui_newbutton* b, int) {
  hide(static_cast<lui_browser*>(b->userdata));
  return 0;
}

lui_newbutton* button(lui_browser* br, int x, int y, const char* text,
                      int (*cb)(lui_newbutton*, int)) {
  lui_newbutton* b = LUI_PushButtonCreate(br->window, x, y, 80, 24, text);
  if (b) {
    b->userdata = br;
    LUI_ButtonCallback(b, cb);
  }
  return b;
}

}  // namespace

lui_browser* LUI_BrowserCreate(int width, int height) {
  lui_browser* br = static_cast<lui_browser*>(calloc(1, sizeof(lui_browser)));
  if (!br) return nullptr;
  br->window = LUI_CreateWindow(LUI_RootWindow, width, height);
  br->width = width;
  br->height = height;
  const char* pwd = getenv("PWD");
  if (!pwd || !set_current(br, std::string(pwd) + "/")) set_current(br, "/");
  int g = LUI_LayoutGetGutter();
  // The 78 pixels are the two button rows of 24 and the field of 30 below the list. With a gutter
  // of 8 and a height of 400 the list gets 400 - 40 - 78 = 282.
  br->list = LUI_ListCreate(br->window, LUI_LEFT, LUI_TOP, width - 2 * g, height - 5 * g - 78, 0);
  if (br->list) {
    br->list->userdata = br;
    LUI_ListCallback(br->list, select_cb);
  }
  br->parent_button = button(br, LUI_LEFT, LUI_NEXT_Y, "Parent ..", parent_cb);
  br->home_button = button(br, LUI_NEXT_X, LUI_SAME_Y, "Home  ~", home_cb);
  br->root_button = button(br, LUI_NEXT_X, LUI_SAME_Y, "Root  /", root_cb);
  br->field = LUI_FieldCreate(br->window, LUI_LEFT, LUI_NEXT_Y, width - 2 * g, 30);
  if (br->field) {
    br->field->userdata = br;
    LUI_FieldCallback(br->field, typein_cb);
  }
  br->ok_button = button(br, LUI_LEFT, LUI_NEXT_Y, "OK", ok_cb);
  br->cancel_button = button(br, LUI_NEXT_X, LUI_SAME_Y, "Cancel", cancel_cb);
  br->selected = -1;
  return br;
}

void LUI_BrowserCallback(lui_browser* br, int (*callback)(lui_browser*, char*)) {
  br->callback = callback;
  br->context_index = context_index;
}

void LUI_BrowserActivate(lui_browser* br, const char* path) {
  XMapRaised(LUI_Display, br->window);
  std::string cur = br->current;
  // Drops trailing components until a directory remains: after "/data/run.txt" was typed in, this
  // leaves "/data", and the slash is put back below.
  while (!cur.empty() && !is_dir(cur)) {
    size_t slash = cur.rfind('/');
    cur = slash == std::string::npos ? std::string() : cur.substr(0, slash);
  }
  // A given path overrides the remembered directory and is not tested; if it cannot be opened the
  // list is simply empty.
  if (path) cur = path;
  if (cur.empty()) cur = ".";
  if (cur.back() != '/') cur += "/";
  if (!set_current(br, cur)) set_current(br, "/");
  show_current(br);
  load_browser_list(br);
}
