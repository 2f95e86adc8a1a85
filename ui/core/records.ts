// Records exchanged with the service, with their wire field names.

export type Currency = 'CZK' | 'USD' | 'EUR'

export interface User {
  id: string
  email: string
  name: string
  isAdmin?: boolean
  /** The address was confirmed through a mailed link; invitations to it can be answered only then. */
  emailVerified?: boolean
}

export interface Consent {
  analytics: boolean
  ads: boolean
}

export type Role = 'owner' | 'admin' | 'member' | 'viewer'

export interface Workspace {
  id: string
  name: string
  slug: string
  description: string | null
  personal: boolean
  role?: Role
  currency: Currency
  memberCount?: number
}

export interface WorkspaceMember {
  userId: string
  userName: string | null
  userEmail: string
  role: Role
}

export interface WorkspaceWrite {
  name: string
  slug: string
  description?: string | null
  currency?: Currency
}

export interface InvitationView {
  email: string
  role: string
  status: string
  expiresAt: string
  workspaceName: string
  inviterName: string
}

export interface EmbeddedProject {
  id: string
  name: string
  color: string
  clientId?: string | null
}

export interface EmbeddedTag {
  id: string
  name: string
  color: string
}

export interface TimeEntryLink {
  id?: string
  instanceId?: string | null
  integrationId?: string
  linkType?: 'issue' | 'project'
  externalIssueId: string
  externalIssueKey: string
  externalIssueTitle?: string | null
  externalIssueUrl?: string
  externalProjectName?: string
  activityId?: number | null
  pushedAt?: string | null
  pushError?: string | null
}

export interface PushResult {
  integrationId: string
  ok: boolean
  error?: string
}

export interface TimeEntry {
  id: string
  workspaceId: string
  /** the author */
  userId?: string
  description: string | null
  projectId: string | null
  project?: EmbeddedProject | null
  billable?: boolean
  startTime: string
  endTime: string | null
  duration?: number | null
  timeEntryTags?: { tag: EmbeddedTag }[]
  links?: TimeEntryLink[]
  pushResults?: PushResult[]
}

export interface TimeEntryWrite {
  description?: string | null
  projectId?: string | null
  tagIds?: string[]
  billable?: boolean
  startTime?: string
  endTime?: string | null
}

export interface EntryPage {
  entries: TimeEntry[]
  total: number
}

export interface DailyTotal {
  date: string
  totalDuration: number
}

/** A planned block of the calendar. */
export interface ScheduledEntry {
  id: string
  description: string | null
  projectId: string | null
  project?: { name: string; color: string } | null
  startTime: string
  endTime: string
  duration?: number
}

export interface ScheduledEntryWrite {
  description?: string | null
  projectId?: string | null
  startTime?: string
  endTime?: string
}

export interface CalendarProjectTotal {
  name: string
  color: string
  duration: number
}

export interface CalendarDay {
  date: string
  totalDuration: number
  entryCount: number
  scheduledDuration: number
  scheduledCount: number
  projects: CalendarProjectTotal[]
  scheduledProjects: CalendarProjectTotal[]
}

export interface CalendarMonth {
  year: number
  month: number
  days: CalendarDay[]
}

export interface Project {
  id: string
  name: string
  color: string
  description: string | null
  currency: Currency
  clientId: string | null
  archived?: boolean
}

export interface ProjectWrite {
  name: string
  color: string
  description: string | null
  currency: Currency
  clientId: string | null
}

export interface Client {
  id: string
  name: string
  color: string
  description: string | null
  currency: Currency
}

export interface ClientWrite {
  name: string
  color: string
  description: string | null
  currency: Currency
}

export interface Tag {
  id: string
  name: string
  color: string
  createdAt?: string
}

export interface TagWrite {
  name: string
  color: string
}

export interface CurrencyTotal {
  currency: string
  total: number
}

export interface ProjectStats {
  totalDuration: number
  monthDuration: number
  earnings: CurrencyTotal[]
  billableDuration?: number
  monthBillableDuration?: number
}

export interface TagStats {
  totalDuration: number
  monthDuration: number
  billableDuration?: number
  monthBillableDuration?: number
}

export interface Goal {
  id: string
  type: 'daily' | 'weekly'
  targetSeconds: number
  projectId: string | null
  tagId: string | null
  billable: true | null
  active: boolean
  projectName?: string | null
  projectColor?: string | null
  tagName?: string | null
  tagColor?: string | null
  currentSeconds?: number
}

/** What the print view of a PDF report shows, read once with its single-use token. */
export interface PdfReportData {
  workspaceName: string
  dateFrom: string
  dateTo: string
  totalDuration: number
  billableDuration: number
  avgPerDay: number
  entryCount: number
  earnings: CurrencyTotal[]
  byDay: { date: string; total: number; segments: { duration: number; color: string }[] }[]
  byProject: { name: string; color: string; duration: number }[]
  byTag: { name: string; color: string; duration: number }[]
  entries: {
    date: string; description: string | null; projectName: string | null; projectColor: string | null
    tags: string[]; durationSeconds: number; billable: boolean
  }[]
}

export interface EntrySuggestion {
  description: string
  projectId: string | null
  tagIds: string[]
  links?: TimeEntryLink[]
}

export interface Streak {
  streak: number
  longestStreak: number
  isNewPersonalBest: boolean
}

export function entryTagIds(entry: Pick<TimeEntry, 'timeEntryTags'>): string[] {
  return (entry.timeEntryTags ?? []).map((t) => t.tag.id)
}

export function isBillable(entry: Pick<TimeEntry, 'billable'>): boolean {
  return entry.billable ?? true
}

/** The detailed report of a period: the reports view and the export read it. Totals are seconds; the
 *  breakdown totals may arrive as numeric text. */
export interface DetailedReport {
  summary: { totalDuration: number; entryCount: number; avgPerDay: number; earnings: CurrencyTotal[] }
  byProject: { projectId: string | null; projectName: string | null; projectColor: string | null; totalDuration: number | string; entryCount: number }[]
  byTag: { tagId: string; tagName: string; tagColor: string; totalDuration: number | string; entryCount: number }[]
  byDay: { date: string; totalDuration: number | string }[]
  byDayByProject: { date: string; projectId: string | null; projectName: string | null; projectColor: string | null; totalDuration: number | string }[]
  byDayByTag: { date: string; tagId: string; tagName: string; tagColor: string; totalDuration: number | string }[]
  /** each author's time in the period, most first */
  byMember?: { userId: string; userName: string; totalDuration: number | string; entryCount: number }[]
  entries: TimeEntry[]
}

/** The dashboard's summary of today, this week and this month. Durations are seconds; list totals may
 *  arrive as numeric text. */
export interface DashboardSummary {
  hoursToday: number
  hoursWeek: number
  hoursMonth: number
  billableToday: number
  billableWeek: number
  billableMonth: number
  earningsMonth: CurrencyTotal[]
  dailyHours: { date: string; total: number | string }[]
  billableDailyHours: { date: string; total: number | string }[]
  byDayByProject: { date: string; projectId: string | null; projectName: string | null; projectColor: string | null; totalDuration: number | string }[]
  byDayByTag: { date: string; tagId: string; tagName: string; tagColor: string; totalDuration: number | string }[]
  projectHours: { projectId: string | null; projectName: string | null; projectColor: string | null; total: number | string }[]
  streak: number
  longestStreak: number
  isNewPersonalBest: boolean
  goals: Goal[]
}
