import { describe, expect, it } from 'vitest'
import type { TrackerCustomFieldList } from '../../core/api/integrations'
import {
  chooseBillableField,
  chooseBillableFormat,
  chooseTagField,
  chooseTagFormat,
  customFieldPayload,
  customFieldState,
  emptyTagEntry,
  isStale,
  isYesNo,
  needsTypeChoice,
  parseFieldId,
  valueOptions,
  type CustomFieldState,
} from './customFields'

const list: TrackerCustomFieldList = {
  available: true,
  fields: [
    { id: 1, name: 'Billed', format: 'bool' },
    { id: 2, name: 'Phase', format: 'list', possibleValues: ['Design', 'Build'] },
    { id: 3, name: 'Note' },
  ],
}
const unavailable: TrackerCustomFieldList = { available: false, fields: [] }

describe('custom-field payload', () => {
  const state = (over: Partial<CustomFieldState> = {}): CustomFieldState => ({
    tags: {},
    billable: { fieldId: null, trueValue: '', falseValue: '', format: '' },
    ...over,
  })

  it.each<[string, CustomFieldState, unknown]>([
    ['nothing mapped still sends an empty tag list', state(), { tags: [] }],
    [
      'tags with a field and a value are sent, with the type only when chosen',
      state({ tags: { t1: { fieldId: 2, value: 'Build', format: '' }, t2: { fieldId: 9, value: '1', format: 'bool' } } }),
      { tags: [{ tagId: 't1', fieldId: 2, value: 'Build' }, { tagId: 't2', fieldId: 9, value: '1', format: 'bool' }] },
    ],
    ['a chosen text field with an empty value is not sent', state({ tags: { t1: { fieldId: 3, value: '', format: '' } } }), { tags: [] }],
    ['a tag without a field is not sent', state({ tags: { t1: { fieldId: null, value: 'x', format: '' } } }), { tags: [] }],
    [
      'billable with one value sends only that value',
      state({ billable: { fieldId: 1, trueValue: '1', falseValue: '', format: '' } }),
      { tags: [], billable: { fieldId: 1, trueValue: '1' } },
    ],
    [
      'billable with both values and a chosen type',
      state({ billable: { fieldId: 7, trueValue: '1', falseValue: '0', format: 'bool' } }),
      { tags: [], billable: { fieldId: 7, trueValue: '1', falseValue: '0', format: 'bool' } },
    ],
    ['billable without any value is left out', state({ billable: { fieldId: 1, trueValue: '', falseValue: '', format: '' } }), { tags: [] }],
    ['billable values without a field are left out', state({ billable: { fieldId: null, trueValue: 'x', falseValue: '', format: '' } }), { tags: [] }],
  ])('%s', (_what, s, expected) => {
    expect(customFieldPayload(s)).toEqual(expected)
  })

  it('sends back the mappings of tags from other workspaces as they came, beside the ones edited here', () => {
    const s = customFieldState({
      tags: [{ tagId: 'other-ws-tag', fieldId: 2, value: 'Build' }, { tagId: 't1', fieldId: 3, value: 'x' }],
      billable: { fieldId: 1, trueValue: '1' },
    })
    chooseTagField(list, s.tags.t1, null)
    s.tags.t2 = { fieldId: 1, value: '1', format: '' }
    expect(customFieldPayload(s)).toEqual({
      tags: [{ tagId: 'other-ws-tag', fieldId: 2, value: 'Build' }, { tagId: 't2', fieldId: 1, value: '1' }],
      billable: { fieldId: 1, trueValue: '1' },
    })
  })

  it('round-trips what the service stored', () => {
    const stored = {
      tags: [{ tagId: 't1', fieldId: 2, value: 'Design' }, { tagId: 't2', fieldId: 8, value: '1', format: 'bool' }],
      billable: { fieldId: 1, falseValue: '0' },
    }
    expect(customFieldPayload(customFieldState(stored))).toEqual(stored)
  })

  it('stops sending a stale field once it is cleared', () => {
    const s = customFieldState({ tags: [{ tagId: 't1', fieldId: 42, value: 'x' }] })
    expect(isStale(list, 42)).toBe(true)
    chooseTagField(list, s.tags.t1, null)
    expect(customFieldPayload(s)).toEqual({ tags: [] })
  })
})

describe('custom-field rules', () => {
  it.each<[string, TrackerCustomFieldList, number | null, boolean]>([
    ['a listed field', list, 2, false],
    ['a field missing from an available list', list, 42, true],
    ['any id while the list is unavailable', unavailable, 42, false],
    ['no field', list, null, false],
  ])('stale: %s → %s', (_what, l, id, expected) => {
    expect(isStale(l, id)).toBe(expected)
  })

  it.each<[string, TrackerCustomFieldList, number | null, boolean]>([
    ['listed with a format', list, 1, false],
    ['listed without a format', list, 3, true],
    ['typed by hand', unavailable, 5, true],
    ['stale', list, 42, false],
    ['no field', list, null, false],
  ])('type choice: %s → %s', (_what, l, id, expected) => {
    expect(needsTypeChoice(l, id)).toBe(expected)
  })

  it.each<[string, TrackerCustomFieldList, number, '' | 'bool', boolean, string[]]>([
    ['listed yes/no, whatever was chosen', list, 1, '', true, ['1', '0']],
    ['listed list field ignores a chosen yes/no', list, 2, 'bool', false, ['Design', 'Build']],
    ['unformatted field chosen as yes/no', list, 3, 'bool', true, ['1', '0']],
    ['unformatted text field: free input', list, 3, '', false, []],
    ['typed by hand as text: free input', unavailable, 5, '', false, []],
  ])('yes/no and values: %s', (_what, l, id, chosen, yesNo, values) => {
    expect(isYesNo(l, id, chosen)).toBe(yesNo)
    expect(valueOptions(l, id, chosen).map((o) => o.value)).toEqual(values)
  })

  it('choosing a tag field sets "1" for a listed yes/no field, else empties, and clears the type', () => {
    const e = { fieldId: 3, value: 'old', format: 'bool' as const }
    chooseTagField(list, e, 1)
    expect(e).toEqual({ fieldId: 1, value: '1', format: '' })
    chooseTagField(list, e, 2)
    expect(e).toEqual({ fieldId: 2, value: '', format: '' })
  })

  it('choosing a tag type sets "1" for yes/no, else empties', () => {
    const e = { ...emptyTagEntry(), fieldId: 3, value: 'x' }
    chooseTagFormat(e, 'bool')
    expect(e.value).toBe('1')
    chooseTagFormat(e, '')
    expect(e.value).toBe('')
  })

  it('choosing a billable field or type empties both values', () => {
    const b = { fieldId: 1, trueValue: '1', falseValue: '0', format: 'bool' as const }
    chooseBillableFormat(b, '')
    expect(b).toEqual({ fieldId: 1, trueValue: '', falseValue: '', format: '' })
    Object.assign(b, { trueValue: 'a', falseValue: 'b', format: 'bool' })
    chooseBillableField(b, null)
    expect(b).toEqual({ fieldId: null, trueValue: '', falseValue: '', format: '' })
  })

  it.each([['12', 12], [12, 12], ['', null], ['0', null], ['-3', null], ['1.5', null], ['abc', null], [null, null]])(
    'a typed field id %j → %j',
    (text, expected) => {
      expect(parseFieldId(text)).toBe(expected)
    },
  )
})
