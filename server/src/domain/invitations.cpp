/*
 * Carries an invitation from its creation to its answer. Inviting and resending make a random
 * token, store its SHA-256 hash inside a database write and mail the link after that write has
 * returned; accepting, declining and viewing hash the presented token to find the row again. The
 * managing methods check the caller's right to invite before they reach the database, while
 * accepting and declining share one check of address, status, expiry and account. Each change of
 * status runs in the same write as the checks it depends on.
 */
#include "domain/invitations.hpp"

#include "domain/errors.hpp"
#include "domain/validation.hpp"
#include "store/accounts_store.hpp"
#include "store/invitations_store.hpp"
#include "store/members_store.hpp"
#include "store/workspaces_store.hpp"
#include "util/clock.hpp"
#include "util/crypto.hpp"

namespace orvella::domain {

namespace {
// Bounds the work a presented token can cause: a longer one is reported as unknown without being
// hashed or queried.
constexpr std::size_t kMaxToken = 200;

Invitation toInvitation(const store::invitations::InvitationRow& r) {
  return {r.id, r.workspaceId, r.workspaceName, r.email, r.role, r.status, r.inviterName, r.expiresAt};
}

// Refuses "owner" along with text that parseRole does not know, so an invitation cannot hand out
// ownership.
Role invitableRole(const std::string& text) {
  auto role = parseRole(text);
  if (!role || *role == Role::owner) throw invalid("Role must be admin, member or viewer");
  return *role;
}

// Fits the role into the mail's sentence: "as an admin", but "as a member" or "as a viewer".
std::string article(Role role) { return role == Role::admin ? "an" : "a"; }

// Looks the token up and checks that this user may answer it now.
store::invitations::InvitationRow answerable(store::Connection& c, const User& user, const std::string& token,
                                             std::int64_t now) {
  if (token.empty()) throw invalid("The invitation token is missing");
  std::optional<store::invitations::InvitationRow> inv;
  // An oversized token leaves inv empty and so ends in the same error as an unknown one.
  if (token.size() <= kMaxToken) inv = store::invitations::byTokenHash(c, crypto::sha256Hex(token));
  if (!inv) throw notFound("This invitation does not exist or has been removed");
  // Both addresses go through emailKey, the form in which invite also compares them. This comes
  // before the status and expiry checks, so a user with another address gets this refusal and
  // learns neither.
  if (emailKey(inv->email) != emailKey(user.email))
    throw forbidden("This invitation was sent to another email address. Sign in with that account to answer it.");
  if (inv->status != "pending") throw conflict("This invitation has already been " + inv->status);
  // The expiry moment itself is already too late: with expiresAt at 1000, an answer at 999 passes
  // and one at 1000 is refused. The test in invite agrees, treating an invitation as open only
  // while expiresAt > now.
  if (inv->expiresAt <= now) throw gone("This invitation has expired. Ask the workspace admin to send a new one.");
  // Holding the link proves nothing (it may have leaked), and neither does signing up with an address:
  // the account must have followed a link mailed to it. Read here, not from the session, so that an
  // address confirmed a moment ago counts.
  auto account = store::accounts::userById(c, user.id);
  // The address is compared again, this time on the stored account: the first comparison used the
  // caller's User, which may be older than a change of address.
  if (!account || !account->user.emailVerified || emailKey(account->user.email) != emailKey(inv->email))
    throw forbidden("Confirm your email address " + user.email +
                    " first: open the link we mailed to it, or send a new one, then answer the invitation.");
  return *inv;
}
}  // namespace

std::vector<Invitation> InvitationService::listPending(const WorkspaceAccess& access) {
  if (!access.can(Action::inviteMembers)) throw forbidden("Only owners and admins can see invitations");
  auto rows = db_.read([&](store::Connection& c) { return store::invitations::listPending(c, access.workspaceId); });
  std::vector<Invitation> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toInvitation(r));
  return out;
}

Invitation InvitationService::invite(const WorkspaceAccess& access, const User& inviter, const std::string& rawEmail,
                                     const std::string& roleText) {
  if (!access.can(Action::inviteMembers)) throw forbidden("Only owners and admins can invite members");
  std::string email = trim(rawEmail);
  if (!isValidEmail(email)) throw invalid("Please enter a valid email");
  Role role = invitableRole(roleText);
  std::string key = emailKey(email);
  // The row below takes only the hash of this token, so the link cannot be rebuilt from it later;
  // that is why resend makes a fresh token.
  std::string token = crypto::randomToken(32);
  auto now = nowMs();

  // One reading of the clock serves as creation time, as base of the expiry and for judging an
  // older invitation. The default ttlMs is 7 * 24 * 3600 * 1000 = 604800000 ms, so a row made at
  // 1000 expires at 604801000.
  store::invitations::NewInvitation row{crypto::newId(), access.workspaceId, email, key, role,
                                        crypto::sha256Hex(token), inviter.id, inviter.name, now, now + opt_.ttlMs};
  std::string workspaceName;
  try {
    workspaceName = db_.write([&](store::Connection& c) {
      if (store::members::isPersonalWorkspace(c, access.workspaceId))
        throw invalid("A personal workspace cannot have other members. Create a team workspace to invite people.");
      if (store::members::hasMemberWithEmailKey(c, access.workspaceId, key))
        throw conflict(email + " is already a member of this workspace");
      if (auto pending = store::invitations::pendingFor(c, access.workspaceId, key)) {
        if (pending->expiresAt > now) throw conflict(email + " has already been invited and has not answered yet");
        // An unanswered, expired invitation gives way to the new one; its old link stops working.
        store::invitations::remove(c, pending->id);
      }
      // The expired invitation has to be removed before this insert, because the index of pending
      // invitations would otherwise refuse the new row and the caller would see a conflict.
      store::invitations::insert(c, row);
      auto w = store::workspaces::forUser(c, access.workspaceId, access.userId);
      return w ? w->name : std::string();
    });
  } catch (const store::DbError& e) {
    // Two invitations of one address racing: the index of pending invitations lets one through.
    if (e.kind() == store::DbError::Kind::uniqueViolation)
      throw conflict(email + " has already been invited and has not answered yet");
    // Other database failures reach the caller unchanged, and no mail goes out.
    throw;
  }

  // Mailing waits until the write has returned, so a refused invitation sends nothing.
  mailLink(inviter, email, workspaceName, role, token);
  return Invitation{row.id, access.workspaceId, workspaceName, email, role, "pending", inviter.name, row.expiresAt};
}

void InvitationService::mailLink(const User& sender, const std::string& email, const std::string& workspaceName,
                                 Role role, const std::string& token) {
  // publicUrl is joined as it stands and must not end in a slash, or the link would contain
  // "//invite/".
  std::string link = opt_.publicUrl + "/invite/" + token;
  mailer_.send({email, sender.name + " invited you to " + workspaceName + " on Orvella",
                "Hello,\n\n" + sender.name + " invited you to join the workspace " + workspaceName + " on Orvella as " +
                    article(role) + " " + std::string(roleName(role)) +
                    ".\n\nTo accept or decline, open this link within the next 7 days:\n\n" + link +
                    "\n\nSign in, or create an account, with this email address to accept. If you were not expecting "
                    "this invitation, you can ignore this message.\n"});
}

// Swaps in a new token hash and expiry, then mails the new link. The old expiry is not looked at
// here, so an invitation that ran out unanswered need not be created again.
Invitation InvitationService::resend(const WorkspaceAccess& access, const User& sender,
                                     const std::string& invitationId) {
  if (!access.can(Action::inviteMembers)) throw forbidden("Only owners and admins can resend invitations");
  std::string token = crypto::randomToken(32);
  auto expiresAt = nowMs() + opt_.ttlMs;
  auto inv = db_.write([&](store::Connection& c) {
    auto found = store::invitations::byId(c, access.workspaceId, invitationId);
    if (!found) throw notFound("Invitation not found");
    if (found->status != "pending" || !store::invitations::renew(c, found->id, crypto::sha256Hex(token), expiresAt))
      throw conflict("This invitation has already been " + found->status);
    return *found;
  });
  mailLink(sender, inv.email, inv.workspaceName, inv.role, token);
  auto out = toInvitation(inv);
  // inv was read before the renewal and still holds the old expiry, so the new one is set on the
  // result.
  out.expiresAt = expiresAt;
  return out;
}

void InvitationService::cancel(const WorkspaceAccess& access, const std::string& invitationId) {
  if (!access.can(Action::inviteMembers)) throw forbidden("Only owners and admins can cancel invitations");
  db_.write([&](store::Connection& c) {
    // The lookup gets the caller's workspace as well as the id, tying the right checked above to
    // the row being changed.
    auto inv = store::invitations::byId(c, access.workspaceId, invitationId);
    if (!inv) throw notFound("Invitation not found");
    if (inv->status != "pending") throw conflict("This invitation has already been " + inv->status);
    store::invitations::answer(c, inv->id, "cancelled", nowMs());
  });
}

// Needs no user and tests neither status nor expiry: an answered or expired invitation is still
// returned, with both fields for the caller to show.
Invitation InvitationService::byToken(const std::string& token) {
  std::optional<store::invitations::InvitationRow> inv;
  if (!token.empty() && token.size() <= kMaxToken)
    inv = db_.read([&](store::Connection& c) { return store::invitations::byTokenHash(c, crypto::sha256Hex(token)); });
  if (!inv) throw notFound("This invitation does not exist or has been removed");
  return toInvitation(*inv);
}

JoinedWorkspace InvitationService::accept(const User& user, const std::string& token) {
  return db_.write([&](store::Connection& c) {
    auto now = nowMs();
    auto inv = answerable(c, user, token, now);
    // A false result means the invitation could no longer be answered. Throwing here, before
    // membership is touched, means that a lost race adds nobody.
    if (!store::invitations::answer(c, inv.id, "accepted", now))
      throw conflict("This invitation has already been answered");
    // Someone who joined meanwhile keeps the role they have.
    if (!store::workspaces::roleOf(c, inv.workspaceId, user.id))
      store::workspaces::addMember(c, inv.workspaceId, user.id, inv.role, now);
    // Reached whether or not a member was added: an admin who accepts an invitation as viewer
    // stays admin, and the invitation still counts as accepted.
    return JoinedWorkspace{inv.workspaceId, inv.workspaceName};
  });
}

// Goes through the same checks as accepting, so declining also needs the confirmed address;
// membership is left alone.
void InvitationService::decline(const User& user, const std::string& token) {
  db_.write([&](store::Connection& c) {
    auto now = nowMs();
    auto inv = answerable(c, user, token, now);
    if (!store::invitations::answer(c, inv.id, "declined", now))
      throw conflict("This invitation has already been answered");
  });
}

}  // namespace orvella::domain
