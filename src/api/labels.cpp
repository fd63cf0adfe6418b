// Text labels: making, typing, finding, moving, deleting and reading back.
#include "api/labels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/primitives.h"

namespace talvor::api {
namespace {

// Identifier of the next label made in any context.
int next_label_id = 1000;

// Frees the newest label if it is still being typed and empty, else ends
// its typing: starting a label finishes the one being typed.
void finish_typing(talvor_context* ctx) {
  text_label* head = ctx->FirstLabel;
  if (!head || head->state != 1) return;
  if (head->len == 0) {
    ctx->FirstLabel = head->next;
    std::free(head);
  } else {
    head->state = 0;
  }
}

// A new zero-filled label linked at the head of the list; null when no
// memory could be had.
text_label* alloc_label(talvor_context* ctx) {
  auto* label = static_cast<text_label*>(std::calloc(1, sizeof(text_label)));
  if (!label) return nullptr;
  label->id = next_label_id++;
  finish_typing(ctx);
  label->next = ctx->FirstLabel;
  ctx->FirstLabel = label;
  return label;
}

// Unlinks and frees one label of the list.
bool remove_label(talvor_context* ctx, const text_label* label) {
  for (text_label** link = &ctx->FirstLabel; *link; link = &(*link)->next) {
    if (*link == label) {
      text_label* dead = *link;
      *link = dead->next;
      std::free(dead);
      return true;
    }
  }
  return false;
}

// A window position a label may have: X windows are at most 32767 pixels
// wide and high, so a label kept within that range is off-screen wherever
// it was asked to go, and its box and the overlay's drawing arithmetic
// (position plus text width, window height minus position) cannot overflow.
int bounded_position(int p) {
  return p < -LABEL_POSITION_LIMIT ? -LABEL_POSITION_LIMIT
                                   : (p > LABEL_POSITION_LIMIT ? LABEL_POSITION_LIMIT : p);
}

void place(text_label* label, int x, int y) {
  label->x = bounded_position(x);
  label->y = bounded_position(y);
}

text_label* find_by_id(talvor_context* ctx, int id) {
  for (text_label* l = ctx->FirstLabel; l; l = l->next)
    if (l->id == id) return l;
  return nullptr;
}

}  // namespace

void compute_label_bounds(talvor_context* ctx, text_label* label) {
  set_current_window(ctx);
  label->x1 = label->x;
  label->y1 = label->y + ctx->FontDescent - ctx->FontHeight;
  label->x2 = label->x + text_width(label->text);
  label->y2 = label->y + ctx->FontDescent;
}

void free_labels(talvor_context* ctx) {
  if (!ctx) return;
  text_label* l = ctx->FirstLabel;
  while (l) {
    text_label* next = l->next;
    std::free(l);
    l = next;
  }
  ctx->FirstLabel = nullptr;
}

}  // namespace talvor::api

using talvor::api::compute_label_bounds;
using talvor::api::context_check;

int talvor_make_label(int index, int x, int y, const char* text) {
  talvor_context* ctx = context_check(index, "talvor_make_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  text_label* label = talvor::api::alloc_label(ctx);
  if (!label) return TALVOR_OUT_OF_MEMORY;
  const char* src = text ? text : "";
  size_t n = strnlen(src, LABEL_MAX_CHARS);
  std::memcpy(label->text, src, n);
  label->text[n] = '\0';
  label->len = static_cast<int>(n);
  talvor::api::place(label, x, y);
  label->state = 0;
  compute_label_bounds(ctx, label);
  return TALVOR_OK;
}

int talvor_new_label(int index, int x, int y, int* id) {
  talvor_context* ctx = context_check(index, "talvor_new_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  text_label* label = talvor::api::alloc_label(ctx);
  if (!label) return TALVOR_OUT_OF_MEMORY;
  talvor::api::place(label, x, y);
  label->state = 1;
  compute_label_bounds(ctx, label);
  if (id) *id = label->id;
  return TALVOR_OK;
}

int talvor_edit_label(int index, char c) {
  talvor_context* ctx = context_check(index, "talvor_edit_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  text_label* label = ctx->FirstLabel;
  if (!label || label->state != 1) return TALVOR_OK;
  if (c == 13) {
    label->state = 0;
    if (label->len == 0)
      talvor::api::remove_label(ctx, label);
    else
      compute_label_bounds(ctx, label);
  } else if (c == 8 || c == 127) {
    if (label->len > 0) label->text[--label->len] = '\0';
    compute_label_bounds(ctx, label);
  } else if (c != '\0') {
    if (label->len < LABEL_MAX_CHARS) {
      label->text[label->len++] = c;
      label->text[label->len] = '\0';
    }
    compute_label_bounds(ctx, label);
  }
  return TALVOR_OK;
}

int talvor_find_label(int index, int* x, int* y, int* id) {
  talvor_context* ctx = context_check(index, "talvor_find_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!x || !y) return TALVOR_BAD_VALUE;
  for (const text_label* l = ctx->FirstLabel; l; l = l->next) {
    if (l->x1 <= *x && *x <= l->x2 && l->y1 <= *y && *y <= l->y2) {
      *x = l->x;
      *y = l->y;
      if (id) *id = l->id;
      return TALVOR_OK;
    }
  }
  return TALVOR_FAIL;
}

int talvor_move_label(int index, int id, int x, int y) {
  talvor_context* ctx = context_check(index, "talvor_move_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  text_label* label = talvor::api::find_by_id(ctx, id);
  if (!label) return TALVOR_BAD_VALUE;
  talvor::api::place(label, x, y);
  compute_label_bounds(ctx, label);
  return TALVOR_OK;
}

int talvor_delete_label(int index, int id) {
  talvor_context* ctx = context_check(index, "talvor_delete_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  text_label* label = talvor::api::find_by_id(ctx, id);
  if (!label) return TALVOR_BAD_VALUE;
  talvor::api::remove_label(ctx, label);
  return TALVOR_OK;
}

int talvor_get_label(int index, int n, int* x, int* y, char* text, int size) {
  talvor_context* ctx = context_check(index, "talvor_get_label");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!text || size < 1) return TALVOR_BAD_VALUE;
  if (n < 1) return TALVOR_FAIL;
  const text_label* l = ctx->FirstLabel;
  for (int i = 1; l && i < n; i++) l = l->next;
  if (!l) return TALVOR_FAIL;
  if (x) *x = l->x;
  if (y) *y = l->y;
  std::snprintf(text, static_cast<size_t>(size), "%s", l->text);
  return TALVOR_OK;
}
