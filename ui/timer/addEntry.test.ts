import { describe, expect, it } from 'vitest'
import {
  addEntryBody, BAD_DURATION, BAD_END, BAD_START, blankAddEntryForm, END_AND_DURATION, NO_DATE, NO_END, type AddEntryForm,
} from './addEntry'

const at = (d: number, h: number, m = 0, s = 0) => new Date(2025, 2, d, h, m, s).toISOString()
const form = (over: Partial<AddEntryForm>): AddEntryForm => ({ ...blankAddEntryForm('2025-03-10'), ...over })

describe('add entry: times', () => {
  it.each([
    ['start and end', { start: '09:30', end: '1145' }, at(10, 9, 30), at(10, 11, 45)],
    ['start and a clock duration', { start: '930', duration: '1:30' }, at(10, 9, 30), at(10, 11, 0)],
    ['start and a unit duration', { start: '22:00', duration: '3h 15m' }, at(10, 22), at(11, 1, 15)],
    ['duration with seconds', { start: '08:00', duration: '0:00:45' }, at(10, 8), at(10, 8, 0, 45)],
    // Passed on as typed: the service decides and its message is shown.
    ['end before start', { start: '10:00', end: '09:00' }, at(10, 10), at(10, 9)],
    ['zero duration', { start: '10:00', duration: '0' }, at(10, 10), at(10, 10)],
    ['blank end beside a duration', { start: '10:00', end: '  ', duration: '45m' }, at(10, 10), at(10, 10, 45)],
  ] as const)('%s', (_name, over, startTime, endTime) => {
    const outcome = addEntryBody(form(over))
    expect(outcome).toMatchObject({ body: { startTime, endTime } })
  })

  it('reads a duration as elapsed time, also across a daylight-saving change', () => {
    // Europe/Prague moves to summer time on 2025-03-30 at 02:00: three hours after 00:30 it is 04:30.
    const outcome = addEntryBody(form({ date: '2025-03-30', start: '00:30', duration: '3h' }))
    expect(outcome).toMatchObject({ body: { startTime: new Date(2025, 2, 30, 0, 30).toISOString(), endTime: new Date(2025, 2, 30, 4, 30).toISOString() } })
  })
})

describe('add entry: unreadable input', () => {
  it.each([
    ['no date', { date: '', start: '09:00', end: '10:00' }, NO_DATE, 'date'],
    ['no such day', { date: '2025-02-30', start: '09:00', end: '10:00' }, NO_DATE, 'date'],
    ['no start', { start: '', end: '10:00' }, BAD_START, 'start'],
    ['start 25:00', { start: '25:00', end: '10:00' }, BAD_START, 'start'],
    ['neither end nor duration', { start: '09:00' }, NO_END, 'end'],
    ['both end and duration', { start: '09:00', end: '10:00', duration: '1h' }, END_AND_DURATION, 'duration'],
    ['end letters', { start: '09:00', end: 'noon' }, BAD_END, 'end'],
    ['duration guess', { start: '09:00', duration: '1h 30' }, BAD_DURATION, 'duration'],
    ['duration 90 without unit', { start: '09:00', duration: '90' }, BAD_DURATION, 'duration'],
  ] as const)('%s', (_name, over, error, field) => {
    expect(addEntryBody(form(over))).toEqual({ error, field })
  })
})

describe('add entry: the other fields', () => {
  it('sends them as chosen, a blank description as none, and never the form\'s own tag list', () => {
    const f = form({ start: '09:00', end: '10:00', description: '  Review  ', projectId: 'p1', tagIds: ['t1', 't2'], billable: false })
    const outcome = addEntryBody(f)
    expect(outcome).toEqual({
      body: { description: 'Review', projectId: 'p1', tagIds: ['t1', 't2'], billable: false, startTime: at(10, 9), endTime: at(10, 10) },
    })
    if ('body' in outcome) expect(outcome.body.tagIds).not.toBe(f.tagIds)
    expect(addEntryBody(form({ start: '09:00', end: '10:00', description: '   ' }))).toMatchObject({ body: { description: null } })
  })
})
