/*
 * Drives workspace invitations over HTTP, from the mail that carries the link to the membership it
 * grants, and checks who may send, answer, resend and cancel them. The usual path is an owner who
 * invites an address, a token cut out of the captured mail, and an account that posts this token
 * back to accept or decline. Results are read through the link's public view and the account's own
 * workspace list. An account has to confirm its address before it can accept. Expiry is reached by
 * moving the stored date into the past.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "organisation_fixture.hpp"
#include "util/iso_time.hpp"

using namespace orvella::test;
using namespace orvella::test::org;
using orvella::domain::Role;
namespace fs = std::filesystem;

namespace {
std::string invitationsPath(const std::string& ws) { return "/api/workspaces/" + ws + "/invitations"; }

// Takes the letters, digits, "_" and "-" after the first "/invite/" and stops at the next other
// character. A mail without such a link, or no mail, gives an empty text.
std::string tokenIn(const std::string& mail) {
  std::smatch m;
  std::regex re("/invite/([A-Za-z0-9_-]+)");
  return std::regex_search(mail, m, re) ? m[1].str() : "";
}

struct Sent {
  std::string id;
  std::string token;
};

// The reply supplies the id and the mail the token. If the invitation is refused, both stay empty
// and the error body is not searched for an id.
Sent invite(const Account& by, const std::string& ws, const std::string& email, const std::string& role = "member") {
  auto r = client().send("POST", invitationsPath(ws), boost::json::object{{"email", email}, {"role", role}},
                         bearer(by.token));
  EXPECT_EQ(r.status, 201) << r.body;
  if (r.status != 201) return {};
  return {str(obj(r), "id"), tokenIn(outboxMailTo(email))};
}

// Accepting and declining differ just in the last part of the path; both take the token in the
// body and the account from the bearer token.
HttpResult answer(const std::string& how, const Account& who, const std::string& token) {
  return client().send("POST", "/api/invitations/" + how, boost::json::object{{"token", token}}, bearer(who.token));
}

// Asked without signing in, as a person opening the link would. It suits tokens that still lead
// somewhere; for a replaced link the tests check the 404 themselves.
std::string statusOf(const std::string& token) {
  auto r = client().get("/api/invitations/" + token);
  EXPECT_EQ(r.status, 200) << r.body;
  return r.status == 200 ? str(obj(r), "status") : "";
}

// Reads the account's own workspace list, so it tests what the member really sees. No value means
// that the account is not in the workspace.
std::optional<std::string> roleIn(const Account& who, const std::string& ws) {
  for (auto& w : arr(client().get("/api/workspaces", bearer(who.token))))
    if (str(w, "id") == ws) return str(w, "role");
  return std::nullopt;
}
}  // namespace

TEST(Invitations, InviteMailAcceptJoin) {
  auto owner = registerAccount("Olga Owner");
  auto ws = createWorkspace(owner);
  auto invitee = registerConfirmedAccount("Ivan Invitee");

  // The spaces around the address are deliberate: the reply has to show it without them, and the
  // account registered under the plain address has to be able to accept.
  auto r = client().send("POST", invitationsPath(ws), boost::json::object{{"email", " " + invitee.email + " "}, {"role", "admin"}},
                         bearer(owner.token));
  ASSERT_EQ(r.status, 201) << r.body;
  auto created = obj(r);
  EXPECT_EQ(str(created, "email"), invitee.email);
  EXPECT_EQ(str(created, "role"), "admin");
  auto expires = orvella::parseIsoInstant(str(created, "expiresAt"));
  ASSERT_TRUE(expires);
  // Seven days are 168 hours. An hour either way is allowed, which covers the time that passes
  // between sending and checking.
  EXPECT_NEAR(static_cast<double>(*expires - orvella::nowMs()), 7.0 * 24 * kHour, 60.0 * kMinute);

  auto mail = outboxMailTo(invitee.email);
  ASSERT_FALSE(mail.empty());
  auto token = tokenIn(mail);
  ASSERT_GE(token.size(), 40u) << mail;
  EXPECT_NE(mail.find("/invite/" + token), std::string::npos);

  auto pending = arr(client().get(invitationsPath(ws), bearer(owner.token)));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(str(pending[0], "id"), str(created, "id"));
  EXPECT_EQ(str(pending[0], "expiresAt"), str(created, "expiresAt"));

  // Anyone with the link sees it, signed out too.
  auto seen = client().get("/api/invitations/" + token);
  ASSERT_EQ(seen.status, 200) << seen.body;
  auto view = obj(seen);
  EXPECT_EQ(str(view, "email"), invitee.email);
  EXPECT_EQ(str(view, "role"), "admin");
  EXPECT_EQ(str(view, "status"), "pending");
  EXPECT_EQ(str(view, "expiresAt"), str(created, "expiresAt"));
  EXPECT_EQ(str(view, "inviterName"), "Olga Owner");
  // A search that may match at position 0 alone, so it tests how the name begins. The view has to
  // give the workspace's name and not its id.
  EXPECT_EQ(str(view, "workspaceName").rfind("Team ", 0), 0u);

  auto accepted = answer("accept", invitee, token);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(str(obj(accepted), "workspaceId"), ws);
  EXPECT_EQ(str(obj(accepted), "workspaceName"), str(view, "workspaceName"));
  EXPECT_EQ(roleIn(invitee, ws), "admin");

  // The link stays readable after the answer and tells what became of the invitation, while the
  // list of pending ones no longer has it.
  EXPECT_EQ(statusOf(token), "accepted");
  EXPECT_TRUE(arr(client().get(invitationsPath(ws), bearer(owner.token))).empty());
  // An accepted invitation is final: a second acceptance and a late refusal are both conflicts.
  EXPECT_EQ(answer("accept", invitee, token).status, 409);
  EXPECT_EQ(answer("decline", invitee, token).status, 409);
}

// An invitation's link may leak (forwarded, pasted into a ticket); signing up with the invited address
// must not be enough to take it: the account has to prove the mailbox first.
TEST(Invitations, ALeakedInvitationNeedsAConfirmedAddress) {
  auto owner = registerAccount("Olga Owner");
  auto ws = createWorkspace(owner);
  std::string newHire = uniqueEmail("new-hire");
  // The admin role is chosen because it is what somebody holding a leaked link would stand to
  // gain.
  auto sent = invite(owner, ws, newHire, "admin");
  ASSERT_FALSE(sent.token.empty());

  auto r = client().send("POST", "/api/auth/register",
                         boost::json::object{{"email", newHire}, {"password", "claimed it 1"}, {"name", "Claimer"}});
  ASSERT_EQ(r.status, 201) << r.body;
  // Put together from the reply, because the account must carry exactly the invited address.
  Account claimer{str(obj(r).at("user"), "id"), newHire, "claimed it 1", str(obj(r), "token"), ""};
  EXPECT_FALSE(obj(r).at("user").at("emailVerified").as_bool());
  auto me = obj(client().get("/api/auth/me", bearer(claimer.token)));
  // The account's own view has to agree with the reply to the sign-up, since a client may rely on
  // either.
  EXPECT_FALSE(me.at("user").at("emailVerified").as_bool());

  // Declining is guarded as well; otherwise somebody with the link could end the invitation before
  // its real addressee sees it.
  for (const char* how : {"accept", "decline"}) {
    SCOPED_TRACE(how);
    auto refused = answer(how, claimer, sent.token);
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_NE(refused.message().find("Confirm your email address"), std::string::npos) << refused.message();
  }
  // The refused attempts did not use the invitation up, which the acceptance at the end depends
  // on.
  EXPECT_EQ(statusOf(sent.token), "pending");
  EXPECT_FALSE(roleIn(claimer, ws));

  // Whoever reads the mailbox follows the link mailed at sign-up; then the invitation is theirs.
  confirmAddress(claimer);
  // The token from the sign-up is used again: the confirmation counts at once, without a new
  // sign-in.
  me = obj(client().get("/api/auth/me", bearer(claimer.token)));
  EXPECT_TRUE(me.at("user").at("emailVerified").as_bool());
  auto accepted = answer("accept", claimer, sent.token);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(roleIn(claimer, ws), "admin");
}

TEST(Invitations, TokenIsStoredOnlyAsItsHash) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto sent = invite(owner, ws, uniqueEmail("hashed"));
  ASSERT_FALSE(sent.token.empty());
  withDb([&](orvella::store::Connection& c) {
    auto row = c.queryOne("SELECT token_hash FROM invitations WHERE id = ?", {sent.id});
    ASSERT_TRUE(row);
    // The stored value is the SHA-256 of the token as mailed, in hex. The token can't be had back
    // from the row, which is why the tests read it from the mail.
    EXPECT_EQ(row->text(0), orvella::crypto::sha256Hex(sent.token));
    EXPECT_FALSE(c.queryOne("SELECT 1 FROM invitations WHERE token_hash = ?", {sent.token}));
  });
}

TEST(Invitations, OnlyTheInvitedAddressMayAnswer) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto invitee = registerConfirmedAccount();
  auto other = registerAccount();
  // Addresses match whatever their case.
  std::string shouted = invitee.email;
  // Upper case in the invitation against lower case in the account; the acceptance at the end
  // passes only if the two are compared without regard to case.
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
  auto sent = invite(owner, ws, shouted, "viewer");

  auto wrong = answer("accept", other, sent.token);
  EXPECT_EQ(wrong.status, 403);
  EXPECT_FALSE(wrong.message().empty());
  EXPECT_EQ(answer("decline", other, sent.token).status, 403);
  EXPECT_FALSE(roleIn(other, ws));
  EXPECT_EQ(statusOf(sent.token), "pending");

  // Looking at an invitation is public but answering is not: even the right token gets a 401
  // without an account.
  EXPECT_EQ(client().send("POST", "/api/invitations/accept", boost::json::object{{"token", sent.token}}).status, 401);
  EXPECT_EQ(client().send("POST", "/api/invitations/decline", boost::json::object{{"token", sent.token}}).status, 401);

  ASSERT_EQ(answer("accept", invitee, sent.token).status, 200);
  EXPECT_EQ(roleIn(invitee, ws), "viewer");
}

TEST(Invitations, DeclineAndCancelEndTheInvitation) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto invitee = registerConfirmedAccount();

  auto declined = invite(owner, ws, invitee.email);
  ASSERT_EQ(answer("decline", invitee, declined.token).status, 200);
  EXPECT_EQ(statusOf(declined.token), "declined");
  // A declined invitation can't be taken up after all; the owner has to send another, as happens
  // below.
  EXPECT_EQ(answer("accept", invitee, declined.token).status, 409);
  EXPECT_FALSE(roleIn(invitee, ws));
  EXPECT_TRUE(arr(client().get(invitationsPath(ws), bearer(owner.token))).empty());

  // A declined address can be invited again; a cancelled invitation cannot be accepted.
  auto cancelled = invite(owner, ws, invitee.email);
  auto del = client().request("DELETE", invitationsPath(ws) + "/" + cancelled.id, "", bearer(owner.token));
  ASSERT_EQ(del.status, 200) << del.body;
  // Cancelling keeps the invitation with its new status, so the link still explains itself and a
  // second cancelling is a conflict. The 404 is left for ids that are unknown.
  EXPECT_EQ(statusOf(cancelled.token), "cancelled");
  EXPECT_EQ(answer("accept", invitee, cancelled.token).status, 409);
  EXPECT_EQ(client().request("DELETE", invitationsPath(ws) + "/" + cancelled.id, "", bearer(owner.token)).status, 409);
  EXPECT_EQ(client().request("DELETE", invitationsPath(ws) + "/nope", "", bearer(owner.token)).status, 404);
  EXPECT_FALSE(roleIn(invitee, ws));
}

TEST(Invitations, ExpiredInvitationAnswers410AndCanBeRenewed) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto invitee = registerConfirmedAccount();
  auto old = invite(owner, ws, invitee.email);
  withDb([&](orvella::store::Connection& c) {
    // One minute in the past is enough to expire it. The rest of the row is left as it was, so the
    // refusals below are due to the date.
    c.execute("UPDATE invitations SET expires_at = ? WHERE id = ?", {orvella::nowMs() - kMinute, old.id});
  });

  auto accepted = answer("accept", invitee, old.token);
  EXPECT_EQ(accepted.status, 410);
  EXPECT_FALSE(accepted.message().empty());
  // An expired invitation can't be declined either. 410 tells it from one that was already
  // answered, which gives 409.
  EXPECT_EQ(answer("decline", invitee, old.token).status, 410);
  EXPECT_FALSE(roleIn(invitee, ws));
  // Still listed (the tab shows it as expired) and still readable through its link.
  auto pending = arr(client().get(invitationsPath(ws), bearer(owner.token)));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_LT(*orvella::parseIsoInstant(str(pending[0], "expiresAt")), orvella::nowMs());
  // Expiry is not a status of its own: the invitation stays "pending", and a reader has to compare
  // the date to see that it has run out.
  EXPECT_EQ(statusOf(old.token), "pending");

  // Inviting again replaces it; the old link stops working.
  auto renewed = invite(owner, ws, invitee.email);
  ASSERT_FALSE(renewed.token.empty());
  EXPECT_NE(renewed.token, old.token);
  // The old token is unknown now, unlike that of a cancelled or declined invitation, whose link
  // can still be read.
  EXPECT_EQ(client().get("/api/invitations/" + old.token).status, 404);
  ASSERT_EQ(answer("accept", invitee, renewed.token).status, 200);
  EXPECT_EQ(roleIn(invitee, ws), "member");
}

TEST(Invitations, ResendMailsANewLinkWithAFreshExpiry) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto admin = registerAccount();
  addMember(ws, admin.id, Role::admin);
  auto member = registerAccount();
  addMember(ws, member.id, Role::member);
  auto invitee = registerConfirmedAccount();
  auto old = invite(owner, ws, invitee.email, "viewer");
  withDb([&](orvella::store::Connection& c) {
    c.execute("UPDATE invitations SET expires_at = ? WHERE id = ?", {orvella::nowMs() - kMinute, old.id});
  });
  // The path is built on the id, which a resend keeps, so the same path serves again after the
  // invitation has been accepted.
  auto resendPath = invitationsPath(ws) + "/" + old.id + "/resend";

  // Tried before the resend that is allowed, so the refusal is for the role and can't be put down
  // to the state of the invitation.
  EXPECT_EQ(client().request("POST", resendPath, "", bearer(member.token)).status, 403);
  auto r = client().request("POST", resendPath, "", bearer(admin.token));
  ASSERT_EQ(r.status, 200) << r.body;
  auto renewed = obj(r);
  // The same invitation is renewed in place with its role; what changes is the token and the
  // expiry.
  EXPECT_EQ(str(renewed, "id"), old.id);
  EXPECT_EQ(str(renewed, "role"), "viewer");
  EXPECT_NEAR(static_cast<double>(*orvella::parseIsoInstant(str(renewed, "expiresAt")) - orvella::nowMs()),
              7.0 * 24 * kHour, 60.0 * kMinute);
  auto pending = arr(client().get(invitationsPath(ws), bearer(owner.token)));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(str(pending[0], "expiresAt"), str(renewed, "expiresAt"));

  // The new mail carries a new link; the old one is gone.
  auto token = tokenIn(outboxMailTo(invitee.email));
  ASSERT_FALSE(token.empty());
  EXPECT_NE(token, old.token);
  EXPECT_EQ(client().get("/api/invitations/" + old.token).status, 404);
  ASSERT_EQ(answer("accept", invitee, token).status, 200);
  EXPECT_EQ(roleIn(invitee, ws), "viewer");

  // Only pending invitations of this workspace can be resent.
  EXPECT_EQ(client().request("POST", resendPath, "", bearer(owner.token)).status, 409);
  EXPECT_EQ(client().request("POST", invitationsPath(ws) + "/nope/resend", "", bearer(owner.token)).status, 404);
  // The owner may manage both workspaces, so the 404 below comes from the invitation belonging to
  // another one and not from a lack of rights.
  auto elsewhere = createWorkspace(owner);
  auto other = invite(owner, elsewhere, uniqueEmail("elsewhere"));
  EXPECT_EQ(client().request("POST", invitationsPath(ws) + "/" + other.id + "/resend", "", bearer(owner.token)).status,
            404);
}

TEST(Invitations, RefusedInvitations) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto member = registerAccount();
  addMember(ws, member.id, Role::member);
  auto pendingAddress = uniqueEmail("pending");
  // Sets up the pending invitation that one of the cases runs into; it is also the one entry
  // expected in the list at the end.
  invite(owner, ws, pendingAddress);
  std::string upperMember = member.email;
  std::transform(upperMember.begin(), upperMember.end(), upperMember.begin(), ::toupper);

  // The cases have fresh addresses where the address is not the point, so that a conflict can't
  // take the place of the expected status. 400 is for requests wrong in themselves, 409 for those
  // at odds with who is already invited or a member.
  struct Case {
    const char* what;
    std::string ws;
    boost::json::object body;
    int status;
  } cases[] = {
      {"not an address", ws, {{"email", "not-an-address"}, {"role", "member"}}, 400},
      {"empty address", ws, {{"email", ""}, {"role", "member"}}, 400},
      {"owner role", ws, {{"email", uniqueEmail()}, {"role", "owner"}}, 400},
      {"unknown role", ws, {{"email", uniqueEmail()}, {"role", "boss"}}, 400},
      {"role missing", ws, {{"email", uniqueEmail()}}, 400},
      {"already invited", ws, {{"email", pendingAddress}, {"role", "viewer"}}, 409},
      {"already a member", ws, {{"email", upperMember}, {"role", "viewer"}}, 409},
      {"the owner", ws, {{"email", owner.email}, {"role", "admin"}}, 409},
      {"personal workspace", owner.personalWorkspaceId, {{"email", uniqueEmail()}, {"role", "member"}}, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = client().send("POST", invitationsPath(c.ws), c.body, bearer(owner.token));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_FALSE(r.message().empty());
  }
  EXPECT_EQ(arr(client().get(invitationsPath(ws), bearer(owner.token))).size(), 1u);
  // The owner may read the list of a personal workspace although nobody can be invited to it; it
  // is simply empty.
  EXPECT_TRUE(arr(client().get(invitationsPath(owner.personalWorkspaceId), bearer(owner.token))).empty());
}

TEST(Invitations, OwnersAndAdminsManageInvitations) {
  struct Case {
    Role role;
    int status;
  } cases[] = {{Role::owner, 201}, {Role::admin, 201}, {Role::member, 403}, {Role::viewer, 403}};
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(orvella::domain::roleName(c.role)));
    // The workspace has its owner already, so that case uses the account itself. For the other
    // roles the copy is replaced by a new member.
    auto caller = owner;
    if (c.role != Role::owner) {
      caller = registerAccount();
      addMember(ws, caller.id, c.role);
    }
    auto address = uniqueEmail("by-role");
    auto created = client().send("POST", invitationsPath(ws), boost::json::object{{"email", address}, {"role", "member"}},
                                 bearer(caller.token));
    EXPECT_EQ(created.status, c.status) << created.body;
    // Reading the list needs the same rights as inviting, so the expected status follows from the
    // case: 201 goes with 200, and 403 with 403.
    EXPECT_EQ(client().get(invitationsPath(ws), bearer(caller.token)).status, c.status == 201 ? 200 : 403);
    // The owner makes a new invitation in each round, so that the caller's role alone decides
    // whether it can be cancelled.
    auto existing = invite(owner, ws, uniqueEmail("cancel-me"));
    auto del = client().request("DELETE", invitationsPath(ws) + "/" + existing.id, "", bearer(caller.token));
    EXPECT_EQ(del.status, c.status == 201 ? 200 : 403);
    // A refused invitation must not send mail, or a member could still write to strangers through
    // the service.
    if (c.status != 201) EXPECT_TRUE(outboxMailTo(address).empty());
  }
  auto stranger = registerAccount();
  EXPECT_EQ(client().get(invitationsPath(ws), bearer(stranger.token)).status, 403);
  EXPECT_EQ(client().send("POST", invitationsPath(ws), boost::json::object{{"email", uniqueEmail()}, {"role", "member"}},
                          bearer(stranger.token)).status, 403);
}

TEST(Invitations, UnknownTokens) {
  auto a = registerAccount();
  EXPECT_EQ(client().get("/api/invitations/made-up-token").status, 404);
  // A token of a length that no mail would carry is answered like an unknown one and does not
  // cause a server error.
  EXPECT_EQ(client().get("/api/invitations/" + std::string(500, 'x')).status, 404);
  EXPECT_EQ(answer("accept", a, "made-up-token").status, 404);
  EXPECT_EQ(answer("decline", a, "made-up-token").status, 404);
  // A missing token is a bad request, whereas a token that matches nothing is a 404.
  EXPECT_EQ(client().send("POST", "/api/invitations/accept", boost::json::object{}, bearer(a.token)).status, 400);
}

TEST(Invitations, RemovedWorkspaceTakesItsInvitations) {
  auto owner = registerAccount();
  auto ws = createWorkspace(owner);
  auto invitee = registerAccount();
  auto sent = invite(owner, ws, invitee.email);
  ASSERT_EQ(client().request("DELETE", "/api/workspaces/" + ws, "", bearer(owner.token)).status, 200);
  // Removing the workspace leaves no trace of the invitation: the link is unknown and not shown as
  // cancelled, and accepting gives the same 404.
  EXPECT_EQ(client().get("/api/invitations/" + sent.token).status, 404);
  EXPECT_EQ(answer("accept", invitee, sent.token).status, 404);
}
