// The custom-field mappings of an instance as the tab edits them, the tracker's field list rules
// (stale fields, yes/no fields, value options) and the payload that is saved.
import type { CustomFieldMappings, TrackerCustomField, TrackerCustomFieldList } from '../../core/api/integrations'

/** The chosen type of a field whose format the tracker's list does not give: '' is text, "bool" yes/no. */
export type FieldFormat = '' | 'bool'

export interface TagFieldEntry {
  fieldId: number | null
  value: string
  format: FieldFormat
}

export interface BillableFieldEntry {
  fieldId: number | null
  trueValue: string
  falseValue: string
  format: FieldFormat
}

export interface CustomFieldState {
  tags: Record<string, TagFieldEntry>
  billable: BillableFieldEntry
}

const asFormat = (format: string | undefined): FieldFormat => (format === 'bool' ? 'bool' : '')

export function customFieldState(mappings: CustomFieldMappings | undefined): CustomFieldState {
  const tags: Record<string, TagFieldEntry> = {}
  for (const t of mappings?.tags ?? []) tags[t.tagId] = { fieldId: t.fieldId, value: t.value ?? '', format: asFormat(t.format) }
  const b = mappings?.billable
  return {
    tags,
    billable: {
      fieldId: b?.fieldId ?? null,
      trueValue: b?.trueValue ?? '',
      falseValue: b?.falseValue ?? '',
      format: asFormat(b?.format),
    },
  }
}

export const emptyTagEntry = (): TagFieldEntry => ({ fieldId: null, value: '', format: '' })

/** The listed field with this id; none when the list is unavailable or lacks it. */
export function listedField(list: TrackerCustomFieldList, fieldId: number | null): TrackerCustomField | undefined {
  return fieldId == null ? undefined : list.fields.find((f) => f.id === fieldId)
}

/** A chosen field that the tracker no longer lists (only knowable while the list is available). */
export function isStale(list: TrackerCustomFieldList, fieldId: number | null): boolean {
  return fieldId != null && list.available && !listedField(list, fieldId)
}

/** The type choice is asked only where the list cannot say what the field is. */
export function needsTypeChoice(list: TrackerCustomFieldList, fieldId: number | null): boolean {
  return fieldId != null && !isStale(list, fieldId) && !listedField(list, fieldId)?.format
}

export function isYesNo(list: TrackerCustomFieldList, fieldId: number | null, chosen: FieldFormat): boolean {
  const listed = listedField(list, fieldId)?.format
  return listed ? listed === 'bool' : chosen === 'bool'
}

export interface ValueOption {
  label: string
  value: string
}

/** The values offered for a field; none means a free text input. */
export function valueOptions(list: TrackerCustomFieldList, fieldId: number | null, chosen: FieldFormat): ValueOption[] {
  if (isYesNo(list, fieldId, chosen)) return [{ label: 'Yes (1)', value: '1' }, { label: 'No (0)', value: '0' }]
  return (listedField(list, fieldId)?.possibleValues ?? []).map((v) => ({ label: v, value: v }))
}

/** A tag's field choice: a listed yes/no field is set as soon as it is chosen; anything else waits for a value. */
export function chooseTagField(list: TrackerCustomFieldList, entry: TagFieldEntry, fieldId: number | null): void {
  entry.fieldId = fieldId
  entry.value = listedField(list, fieldId)?.format === 'bool' ? '1' : ''
  entry.format = ''
}

export function chooseTagFormat(entry: TagFieldEntry, format: FieldFormat): void {
  entry.format = format
  entry.value = format === 'bool' ? '1' : ''
}

export function chooseBillableField(entry: BillableFieldEntry, fieldId: number | null): void {
  entry.fieldId = fieldId
  entry.trueValue = ''
  entry.falseValue = ''
  entry.format = ''
}

export function chooseBillableFormat(entry: BillableFieldEntry, format: FieldFormat): void {
  entry.format = format
  entry.trueValue = ''
  entry.falseValue = ''
}

/** A field id typed by hand: a whole number above zero, else no field. */
export function parseFieldId(text: string | number | null | undefined): number | null {
  const n = Number(text)
  return text !== '' && text != null && Number.isInteger(n) && n > 0 ? n : null
}

/** What the tracker receives: only mappings that can set something. An instance serves every workspace of
 *  its user, so the mappings of tags this tab does not show (another workspace's) go back as they came. */
export function customFieldPayload(state: CustomFieldState): CustomFieldMappings {
  const tags: NonNullable<CustomFieldMappings['tags']> = []
  for (const [tagId, e] of Object.entries(state.tags)) {
    if (e.fieldId == null || e.value === '') continue
    tags.push({ tagId, fieldId: e.fieldId, value: e.value, ...(e.format ? { format: e.format } : {}) })
  }
  const payload: CustomFieldMappings = { tags }
  const b = state.billable
  if (b.fieldId != null && (b.trueValue !== '' || b.falseValue !== '')) {
    payload.billable = {
      fieldId: b.fieldId,
      ...(b.trueValue !== '' ? { trueValue: b.trueValue } : {}),
      ...(b.falseValue !== '' ? { falseValue: b.falseValue } : {}),
      ...(b.format ? { format: b.format } : {}),
    }
  }
  return payload
}
