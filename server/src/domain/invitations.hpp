#pragma once
// Invitations: owners and admins invite an address with a role; the person with that address accepts or
// declines through the mailed link, signed in to an account that has confirmed the address. Tokens are
// random, mailed once and stored only as hashes.
#include <cstdint>
#include <string>
#include <vector>

#include "domain/mailer.hpp"
#include "domain/workspaces.hpp"
#include "model/records.hpp"
#include "store/database.hpp"

namespace orvella::domain {

struct Invitation {
  std::string id;
  std::string workspaceId;
  std::string workspaceName;
  std::string email;
  Role role = Role::member;
  std::string status;  // "pending", "accepted", "declined" or "cancelled"
  std::string inviterName;
  std::int64_t expiresAt = 0;
};

struct JoinedWorkspace {
  std::string workspaceId;
  std::string workspaceName;
};

struct InvitationOptions {
  std::int64_t ttlMs = 7LL * 24 * 3600 * 1000;
  std::string publicUrl;
};

class InvitationService {
 public:
  InvitationService(store::Database& db, Mailer& mailer, InvitationOptions options)
      : db_(db), mailer_(mailer), opt_(std::move(options)) {}

  std::vector<Invitation> listPending(const WorkspaceAccess& access);
  Invitation invite(const WorkspaceAccess& access, const User& inviter, const std::string& email,
                    const std::string& role);
  void cancel(const WorkspaceAccess& access, const std::string& invitationId);
  // Mails a pending invitation again with a new link, valid for the full time from now.
  Invitation resend(const WorkspaceAccess& access, const User& sender, const std::string& invitationId);

  // What the link shows, to anyone who has it.
  Invitation byToken(const std::string& token);
  JoinedWorkspace accept(const User& user, const std::string& token);
  void decline(const User& user, const std::string& token);

 private:
  void mailLink(const User& sender, const std::string& email, const std::string& workspaceName, Role role,
                const std::string& token);

  store::Database& db_;
  Mailer& mailer_;
  InvitationOptions opt_;
};

}  // namespace orvella::domain
