import { describe, expect, it } from 'vitest'
import type { PlanForm } from './planForm'
import { entryWrite, planFormDefaults, planWrite } from './planForm'

describe('plan form', () => {
  it.each([
    [9, '09:00', '10:00'],
    [null, '09:00', '10:00'],
    [22, '22:00', '23:00'],
    [23, '23:00', '00:00'], // an hour to midnight
  ])('a new block at hour %s runs %s to %s', (hour, start, end) => {
    expect(planFormDefaults({ date: '2026-03-11', startHour: hour })).toEqual({ description: '', projectId: null, date: '2026-03-11', start, end, tagIds: [], billable: true })
  })

  it('takes an entry as it is, in local time', () => {
    const entry = { id: 'p', description: 'Copy', projectId: 'x', startTime: '2026-03-29T21:30:00.000Z', endTime: '2026-03-29T22:15:00.000Z' }
    // 23:30 and 00:15 in Prague (summer time): the form shows the start's date
    expect(planFormDefaults({ entry, date: '2026-01-01' })).toMatchObject({ description: 'Copy', projectId: 'x', date: '2026-03-29', start: '23:30', end: '00:15' })
  })

  const form = (extra: Partial<PlanForm> = {}): PlanForm =>
    ({ description: 'd', projectId: null, date: '2026-10-25', start: '09:00', end: '10:30', tagIds: [], billable: true, ...extra })

  it('sends local times as instants and nothing while a field is empty', () => {
    expect(planWrite(form())).toEqual({
      description: 'd', projectId: null, startTime: '2026-10-25T08:00:00.000Z', endTime: '2026-10-25T09:30:00.000Z',
    })
    for (const empty of [{ date: '' }, { start: '' }, { end: '' }]) {
      expect(planWrite(form(empty))).toBeNull()
      expect(entryWrite(form(empty))).toBeNull()
    }
  })

  it('ends on the next day when the end is before the start', () => {
    // 23:30 CEST on 29 March to 00:15 on the 30th
    expect(planWrite(form({ date: '2026-03-29', start: '23:30', end: '00:15' }))).toMatchObject({
      startTime: '2026-03-29T21:30:00.000Z', endTime: '2026-03-29T22:15:00.000Z',
    })
  })

  it('sends a time entry with its tags and billable', () => {
    expect(entryWrite(form({ projectId: 'p', tagIds: ['t1', 't2'], billable: false }))).toEqual({
      description: 'd', projectId: 'p', startTime: '2026-10-25T08:00:00.000Z', endTime: '2026-10-25T09:30:00.000Z', tagIds: ['t1', 't2'], billable: false,
    })
  })
})
