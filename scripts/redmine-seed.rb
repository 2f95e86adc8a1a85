# Seeds the throw-away Redmine of scripts/redmine-test.sh (run through `rails runner`). Writes every id the
# tracker tests need to ENV['ORVELLA_REDMINE_SEED_OUT'] as JSON.
require 'json'

# Creating an administrator queues security mails on background threads with their own database
# connections; with SQLite they hold the lock the seeding needs next.
ActiveJob::Base.queue_adapter = :inline
ActionMailer::Base.perform_deliveries = false

admin_key = ENV.fetch('ORVELLA_REDMINE_ADMIN_KEY')
user_key = ENV.fetch('ORVELLA_REDMINE_USER_KEY')

Setting.rest_api_enabled = '1'
# Anonymous calls get 401 instead of public data.
Setting.login_required = '1'
Setting.default_projects_public = '0'

def user(login, admin:)
  u = User.new(firstname: login.capitalize, lastname: 'Tester', mail: "#{login}@example.test", language: 'en')
  u.login = login
  u.admin = admin
  u.password = u.password_confirmation = 'orvella-test-password'
  u.status = User::STATUS_ACTIVE
  u.save!
  u
end

# A token takes a random value on create; the known key is written over it afterwards.
def api_key(user, key)
  token = Token.create!(user: user, action: 'api')
  token.update_columns(value: key)
end

admin = user('orvella-admin', admin: true)
developer = user('orvella-dev', admin: false)
api_key(admin, admin_key)
api_key(developer, user_key)

dev_role = Role.find_by!(name: 'Developer')
dev_role.add_permission!(:edit_own_time_entries)

def project(name, identifier, parent: nil)
  p = Project.new(name: name, identifier: identifier, is_public: false)
  p.trackers = Tracker.sorted.to_a
  p.enabled_module_names = %w[issue_tracking time_tracking]
  p.save!
  p.set_parent!(parent) if parent
  p
end

website = project('Website', 'website')
website_api = project('Website API', 'website-api', parent: website)
mobile = project('Mobile App', 'mobile-app')
docs = project('Documentation', 'documentation')
lab = project('Secret Lab', 'secret-lab')

[website, website_api, mobile, docs].each do |p|
  Member.create!(principal: developer, project: p, roles: [dev_role])
end

open_status = IssueStatus.where(is_closed: false).sorted.first
closed_status = IssueStatus.where(is_closed: true).sorted.first
bug = Tracker.find_by!(name: 'Bug')
feature = Tracker.find_by!(name: 'Feature')

def issue(project, tracker, subject, status, author)
  i = Issue.new(project: project, tracker: tracker, subject: subject, author: author,
                priority: IssuePriority.default || IssuePriority.first)
  i.status = status
  i.save!
  i
end

login_bug = issue(website, bug, 'Login page rejects valid passwords', open_status, admin)
login_closed = issue(website, bug, 'Login button misaligned', closed_status, admin)
api_issue = issue(website_api, feature, 'Rate limit the login endpoint', open_status, admin)
offline = issue(mobile, feature, 'Offline mode for the timer', open_status, admin)
secret = issue(lab, feature, 'Secret login experiment', open_status, admin)

activities = TimeEntryActivity.where(project_id: nil).sorted.to_a
design = activities.find { |a| a.name == 'Design' } || activities.first
development = activities.find { |a| a.name == 'Development' } || activities.last
retired = TimeEntryActivity.create!(name: 'Retired activity', active: false)
# Mobile App switches Design off for itself: its own list differs from the global one.
TimeEntryActivity.create!(name: design.name, parent_id: design.id, project: mobile, active: false)

billable = TimeEntryCustomField.create!(name: 'Billable', field_format: 'bool', is_required: false,
                                        default_value: '0', visible: true)
invoice_kind = TimeEntryCustomField.create!(name: 'Invoice type', field_format: 'list', is_required: false,
                                            possible_values: %w[Standard Overtime Warranty], visible: true)

# redmine-test.sh puts the server's address first, above these.
seed = {
  adminKey: admin_key,
  userKey: user_key,
  adminLogin: admin.login,
  userLogin: developer.login,
  projects: {
    website: website.id, websiteApi: website_api.id, mobile: mobile.id, docs: docs.id, secretLab: lab.id
  },
  # What the user's key sees of the projects: the subproject and its parent included, the lab not.
  userProjectCount: 4,
  issues: {
    loginBug: login_bug.id, loginClosed: login_closed.id, apiIssue: api_issue.id, offline: offline.id,
    secret: secret.id
  },
  activities: { design: design.id, development: development.id, retired: retired.id },
  customFields: { billable: billable.id, invoiceKind: invoice_kind.id }
}
File.write(ENV.fetch('ORVELLA_REDMINE_SEED_OUT'), JSON.pretty_generate(seed) + "\n")
puts 'Seeded.'
