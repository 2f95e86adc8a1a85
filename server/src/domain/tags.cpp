/*
 * Reads and edits the tags of one workspace, passing the caller's workspace id to the store along
 * with any tag id. Create and update share one path: the changes are checked and applied to a Tag
 * in memory, a key is derived from the resulting name, and the row is written only if no other tag
 * holds that key. A refused change throws before anything is stored.
 */
#include "domain/tags.hpp"

#include "domain/colors.hpp"
#include "domain/errors.hpp"
#include "domain/resource_names.hpp"
#include "store/tags_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
const char* kNameTaken = "A tag with this name already exists";

// An absent field leaves what t already holds, which is the stored value in an update and the
// preset one in create.
void apply(Tag& t, const TagChanges& ch) {
  if (ch.name) t.name = checkedResourceName(*ch.name, "Tag");
  if (ch.color) {
    if (!isValidColor(*ch.color)) throw invalid("Color must be # followed by six hexadecimal digits");
    t.color = *ch.color;
  }
}
}  // namespace

std::vector<Tag> TagService::list(const WorkspaceAccess& access) {
  return db_.read([&](store::Connection& c) { return store::tags::list(c, access.workspaceId); });
}

Tag TagService::get(const WorkspaceAccess& access, const std::string& id) {
  auto t = db_.read([&](store::Connection& c) { return store::tags::find(c, access.workspaceId, id); });
  if (!t) throw notFound("Tag not found");
  return *t;
}

Tag TagService::create(const WorkspaceAccess& access, const TagChanges& input) {
  if (!input.name) throw invalid("Tag name is required");
  Tag t;
  t.id = crypto::newId();
  t.workspaceId = access.workspaceId;
  // Set before apply, so that a color in the input replaces the default.
  t.color = kDefaultTagColor;
  apply(t, input);
  auto key = nameKey(t.name);
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      if (store::tags::nameTaken(c, t.workspaceId, key)) throw conflict(kNameTaken);
      t.createdAt = nowMs();
      store::tags::insert(c, t, key);
      return t;
    });
  });
}

Tag TagService::update(const WorkspaceAccess& access, const std::string& id, const TagChanges& changes) {
  return uniqueNameGuard(kNameTaken, [&] {
    return db_.write([&](store::Connection& c) {
      auto t = store::tags::find(c, access.workspaceId, id);
      if (!t) throw notFound("Tag not found");
      apply(*t, changes);
      auto key = nameKey(t->name);
      // The tag's own id goes along because its present key is already stored: a change of color
      // alone computes that same key again.
      if (store::tags::nameTaken(c, t->workspaceId, key, t->id)) throw conflict(kNameTaken);
      store::tags::update(c, *t, key);
      return *t;
    });
  });
}

void TagService::remove(const WorkspaceAccess& access, const std::string& id) {
  bool removed = db_.write([&](store::Connection& c) { return store::tags::remove(c, access.workspaceId, id); });
  if (!removed) throw notFound("Tag not found");
}

}  // namespace orvella::domain
