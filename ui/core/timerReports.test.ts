import { describe, expect, it } from 'vitest'
import type { TimeEntry } from './records'
import type { ToggleOutcome } from './stores/timer'
import { toggleAndReport } from './timerReports'

describe('the timer bar reports a stop', () => {
  it.each<[string, TimeEntry['pushResults'], string[]]>([
    ['with every failed push after it', [{ integrationId: 'Redmine', ok: false, error: 'timeout' }, { integrationId: 'Other', ok: true }], [
      'primary: Timer stopped',
      'warning: Saved locally — Redmine sync failed (timeout)',
    ]],
    ['alone when the pushes went through', [{ integrationId: 'Redmine', ok: true }], ['primary: Timer stopped']],
  ])('%s', async (_what, pushResults, expected) => {
    const log: string[] = []
    const stopped: ToggleOutcome = { action: 'stopped', entry: { id: 'e', startTime: '2026-03-11T09:00:00Z', pushResults } as TimeEntry }
    await toggleAndReport({ toggle: async () => stopped }, (title, color, description) =>
      log.push(`${color}: ${title}${description ? ` (${description})` : ''}`), { failure: 'Failed to toggle timer' })
    expect(log).toEqual(expected)
  })
})
