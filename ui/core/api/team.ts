// The team page's figures: the workspace's recorded time by member, day and project, and who tracks now.
import { apiFetch } from './client'

export interface TeamMemberHours {
  userId: string
  name: string
  hoursToday: number
  hoursWeek: number
  hoursMonth: number
  activeTimer: boolean
}

export interface TeamActiveTimer {
  userId: string
  userName: string
  projectName: string | null
  projectColor: string | null
  description: string | null
  startTime: string
}

export interface TeamProjectTotal {
  projectId: string | null
  projectName: string | null
  projectColor: string | null
  memberCount: number
  total: number
}

export interface TeamDashboard {
  hoursToday: number
  hoursWeek: number
  hoursMonth: number
  memberBreakdown: TeamMemberHours[]
  activeTimers: TeamActiveTimer[]
  dailyTrends: { date: string; total: number }[]
  projectBreakdown: TeamProjectTotal[]
}

// Durations may arrive as numeric text.
const seconds = (v: unknown) => {
  const n = Number(v)
  return Number.isFinite(n) ? n : 0
}
const list = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : [])

export function emptyTeamDashboard(): TeamDashboard {
  return { hoursToday: 0, hoursWeek: 0, hoursMonth: 0, memberBreakdown: [], activeTimers: [], dailyTrends: [], projectBreakdown: [] }
}

export function normaliseTeamDashboard(raw: Partial<Record<keyof TeamDashboard, unknown>> | null | undefined): TeamDashboard {
  const r = raw ?? {}
  return {
    hoursToday: seconds(r.hoursToday),
    hoursWeek: seconds(r.hoursWeek),
    hoursMonth: seconds(r.hoursMonth),
    memberBreakdown: list<TeamMemberHours>(r.memberBreakdown).map((m) => ({
      ...m,
      hoursToday: seconds(m.hoursToday),
      hoursWeek: seconds(m.hoursWeek),
      hoursMonth: seconds(m.hoursMonth),
      activeTimer: m.activeTimer === true,
    })),
    activeTimers: list<TeamActiveTimer>(r.activeTimers),
    dailyTrends: list<{ date: string; total: unknown }>(r.dailyTrends).map((d) => ({ date: d.date, total: seconds(d.total) })),
    projectBreakdown: list<TeamProjectTotal>(r.projectBreakdown).map((p) => ({
      ...p,
      memberCount: seconds(p.memberCount),
      total: seconds(p.total),
    })),
  }
}

export async function teamDashboard(workspaceId: string): Promise<TeamDashboard> {
  const raw = await apiFetch<Partial<Record<keyof TeamDashboard, unknown>>>(`/api/workspaces/${encodeURIComponent(workspaceId)}/dashboard`)
  return normaliseTeamDashboard(raw)
}
